// Frontend: the start window and the prompts, as the main flow sees them.
// The main flow (sfx_main.h) and the script only ever talk to this class, so
// the same handlers run behind the Win32 windows, behind the terminal front
// end of the portable build, and behind the scripted doubles of the tests.
//
// The base class is the headless driver: runModal calls onInit and then
// delivers Install, Cancel or Browse as waitForCommand answers, until a
// handler ends the window. A windowed front end overrides runModal with a
// real modal dialog that calls the same handlers.
#pragma once

#include "platform/defs.h"

// Controls of the start window that the flow enables and disables.
enum ControlId {
  kInstallButton = 1,
  kCancelButton = 2,
  kDestinationField = 101,
  kBrowseButton = 102,
};

// Message box kinds and answers (the Win32 values, so a windowed front end
// can pass them on unchanged).
enum MessageBoxType {
  kBoxOk = 0x00,
  kBoxOkCancel = 0x01,
  kBoxYesNoCancel = 0x03,
  kBoxYesNo = 0x04,
  kBoxRetryCancel = 0x05,
  kBoxIconQuestion = 0x20,
  kBoxIconExclamation = 0x30,
  kBoxIconWarning = 0x30,
};
enum MessageBoxAnswer {
  kAnswerNone = 0,  // the box could not be shown
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerRetry = 4,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

// What the user asked the start window to do.
enum class WindowCommand { Install, Cancel, Browse };

// Results of the replace prompt.
enum ReplaceAnswer {
  kReplaceYes = 1,
  kReplaceNo = 2,
  kReplaceYesToAll = 3,
  kReplaceRename = 4,
  kReplaceCancel = 5,
  kReplaceNoToAll = 6,
};

class Frontend;
// The headless modal loop behind Frontend::runModal.
int runHeadlessWindow(Frontend& window);

// Every virtual operation is defined in this header, so that front ends
// compiled with run-time type information (the tests') can derive from it.
class Frontend {
 public:
  Frontend() = default;
  virtual ~Frontend() = default;
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  // --- the start window ---
  // Runs the window from onInit until a handler ends it; returns its result.
  virtual int runModal() { return runHeadlessWindow(*this); }
  // What the user does next while the window waits (headless driver only).
  virtual WindowCommand waitForCommand() = 0;
  // Ends the window with `result`; the window is closed once control returns
  // to runModal.
  virtual void endWindow(int value) {
    ended = true;
    result = value;
  }
  // Delivers Install after the window has appeared (a queued command).
  virtual void postInstall() { installPosted = true; }
  bool isEnded() const { return ended; }
  // Called by runHeadlessWindow before onInit.
  void beginModal() {
    ended = false;
    installPosted = false;
    result = 0;
  }
  // Takes a queued Install, if any.
  bool takePostedInstall() {
    bool posted = installPosted;
    installPosted = false;
    return posted;
  }
  int windowResult() const { return result; }

  virtual void setTitle(const char* text) = 0;
  virtual void setDestination(const char* path) = 0;
  virtual void getDestination(char* out, int size) = 0;
  // Adds a folder to the destination field's drop-down list.
  virtual void addDestinationChoice(const char* path) = 0;
  virtual void enableControl(int id, bool on) = 0;
  // Puts the keyboard focus on a control (the destination field, when the
  // folder given there cannot be made).
  virtual void focusControl(int id) {}
  virtual void setInstallText(const char* text) = 0;
  // Shows an intro text (HTML) over the text pane.
  virtual void showText(const char* html) = 0;
  // Empties the text pane and gives it the focus (Install does this).
  virtual void clearText() = 0;
  virtual void appendLogLine(const char* text, bool error) = 0;
  virtual void setProgress(int percent) = 0;
  // False when the bar is never seen (no terminal, quiet): its totals are
  // then not worth a pass over the headers.
  virtual bool showsProgress() { return true; }
  // True when, after a successful run that no Setup program follows or a
  // run stopped during the extraction, the window stays to show how it
  // ended until it is closed; false when the front end says so its own
  // way (the terminal's closing lines).
  virtual bool waitsWhenCompleted() { return true; }
  virtual bool isVisible() = 0;
  virtual void show(bool visible) = 0;
  // Handles one pending window message, if any; never blocks.
  virtual void dispatchOneMessage() = 0;
  // Takes one pending message off the queue without handling it (while a
  // program is waited for).
  virtual void dropOneMessage() {}
  virtual int messageBox(const char* text, const char* caption, int type) = 0;

  // --- the prompts; each returns what its window would ---
  // 1 with the typed password in `out` (kPasswordSize bytes), 0 for Cancel.
  virtual int passwordPrompt(const char* name, char* out) = 0;
  // 1 with the name to try in `name` (kNameSize bytes), 0 for Cancel.
  virtual int nextVolumePrompt(char* name) = 0;
  // A ReplaceAnswer for the existing file `name`; `newSize` and `newDosTime`
  // describe the archived entry.
  virtual int replacePrompt(const char* name, uint64 newSize, uint32 newDosTime) = 0;
  // 1 with the new name in `name` (at most 79 characters), 0 for Cancel.
  virtual int renamePrompt(char* name) = 0;
  // Runs the script's License pass with this front end as its window and
  // shows the license text when there is one: 1 Accept, 0 Decline.
  virtual int licensePrompt() = 0;
  virtual void setLicenseTitle(const char* text) = 0;
  // A folder chosen by the user into `out` (kNameSize bytes).
  virtual bool chooseFolder(const char* title, char* out) = 0;

  // The run ends: the last chance to show anything (exit code given).
  virtual void runEnded(int exitCode) {}

 protected:
  bool ended = false;
  bool installPosted = false;
  int result = 0;
};
