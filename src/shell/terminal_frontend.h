// TerminalFrontend: the start window and the prompts as a terminal dialogue,
// for the portable build (and for the Windows module when no window is
// available). Texts are the ones of the window: the string table and the
// dialogs' own texts, both through the translation block, with a control's
// '&' letter as the key to type.
//
// Without a terminal nothing waits for an answer: a prompt that cannot be
// shown counts as Cancel (Decline, No), so an unattended run never hangs;
// with the silent switch there are no prompts unless the archive needs one.
// The log goes to standard output (error lines to standard error) and the
// progress bar is drawn only when standard output is a terminal.
//
// A Windows module started from the desktop has neither a terminal nor any
// output: there the questions are the system's message boxes (Install or
// Cancel, Accept or Decline, replace, retry), and what cannot be asked in
// a box (a password, another name) counts as Cancel.
#pragma once

#include "shell/frontend.h"

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend();

  WindowCommand waitForCommand() override;
  void setTitle(const char* text) override;
  void setDestination(const char* path) override;
  void getDestination(char* out, int size) override;
  void addDestinationChoice(const char* path) override;
  void enableControl(int id, bool on) override;
  void setInstallText(const char* text) override;
  void showText(const char* html) override;
  void clearText() override {}
  void appendLogLine(const char* text, bool error) override;
  void setProgress(int percent) override;
  bool showsProgress() override;
  bool waitsWhenCompleted() override { return false; }
  bool isVisible() override { return visible; }
  void show(bool on) override { visible = on; }
  void dispatchOneMessage() override;
  int messageBox(const char* text, const char* caption, int type) override;
  int passwordPrompt(const char* name, char* out) override;
  int nextVolumePrompt(char* name) override;
  int replacePrompt(const char* name, uint64 newSize, uint32 newDosTime) override;
  int renamePrompt(char* name) override;
  int licensePrompt() override;
  void setLicenseTitle(const char* text) override;
  bool chooseFolder(const char* title, char* out) override;
  void runEnded(int exitCode) override;

  ~TerminalFrontend() override;

 private:
  void print(const char* text, bool error = false);
  // The closing line: files, bytes, destination and seconds.
  void summaryLine(char* out, int size);
  // "== heading ==" and the formatted text under it.
  void printPlain(const char* heading, const char* html);
  void endProgressLine();
  void drawProgress();
  void showPendingText();
  // Prints `prompt` and reads an answer; false when none can be had.
  bool ask(const char* prompt, char* out, int size, bool echo = true);
  // Asks for a name of at most `size` - 1 characters into `out`; false
  // when none, or an empty one, came (and `out` is left as it was).
  bool askName(const char* prompt, char* out, size_t size);
  // Asks until the answer's first letter is one of `keys`; 0 when none.
  char choose(const char* prompt, const char* keys, char enterKey);
  // No terminal and no output: the system's message boxes ask instead.
  static bool useSystemBoxes();
  // An HTML or plain text as plain text (heap; heapFree).
  static char* plainText(const char* html);

  char destination[kNameSize];
  char title[1024];
  char licenseTitle[1024];
  char* pendingText = nullptr;  // the intro text, shown when the window appears
  bool destinationEnabled = true;
  bool visible = true;
  bool installed = false;
  int lastPercent = -1;
  bool progressShown = false;
};

// A dialog's text through the translation block, without its '&' marks;
// *key (when given) receives the marked letter in lower case, or 0.
void dialogText(const char* dialog, const char* english, char* out, int size, char* key = nullptr);
