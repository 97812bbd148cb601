// WindowFrontend: the Win32 face of the installer. The start window is a
// modal dialog whose buttons call the flow's handlers (onInstall, onCancel,
// onBrowse); it holds the picture, the text pane (the intro text, then the
// message log with its error lines in bold dark red), the destination field
// with its folder list and Browse button, and the progress bar. The prompts
// (password, next volume, replace, rename, license) are modal dialogs owned
// by it; every dialog's texts go through the translation block.
//
// Intro and license texts come from the archive and are untrusted: they are
// shown as the plain text of their HTML in a read-only control, never given
// to a browser engine that could run script or load remote content.
#pragma once

#include "shell/frontend.h"

// Puts the module's picture (bitmap 101) into a dialog's picture control.
// A module without one closes the picture's column: the controls right of
// it move left and the dialog gets narrower, so no empty column stays.
void showPicture(void* dialog, int id);

class WindowFrontend : public Frontend {
 public:
  WindowFrontend();
  ~WindowFrontend() override;

  int runModal() override;
  // Only finish() waits here: runs the window until the user presses a
  // button and reports which.
  WindowCommand waitForCommand() override;
  void endWindow(int value) override;
  void postInstall() override;

  void setTitle(const char* text) override;
  void setDestination(const char* path) override;
  void getDestination(char* out, int size) override;
  void addDestinationChoice(const char* path) override;
  void enableControl(int id, bool on) override;
  void focusControl(int id) override;
  void setInstallText(const char* text) override;
  void showText(const char* html) override;
  void clearText() override;
  void appendLogLine(const char* text, bool error) override;
  void setProgress(int percent) override;
  bool isVisible() override;
  void show(bool visible) override;
  void dispatchOneMessage() override;
  void dropOneMessage() override;
  int messageBox(const char* text, const char* caption, int type) override;

  int passwordPrompt(const char* name, char* out) override;
  int nextVolumePrompt(char* name) override;
  int replacePrompt(const char* name, uint64 newSize, uint32 newDosTime) override;
  int renamePrompt(char* name) override;
  int licensePrompt() override;
  void setLicenseTitle(const char* text) override;
  bool chooseFolder(const char* title, char* out) override;
  // The file chooser of the next-volume prompt: `name` (kNameSize bytes) is
  // the start and the result; `mask` the first filter, or none.
  bool chooseFile(char* name, const char* title, const char* mask);

  // The start window without running it (hidden, no handler called), for
  // runModal and for tests; false when no window can be made.
  bool createWindow();
  void destroyWindow();
  // The start window's handle (HWND), or none.
  void* windowHandle() const { return window; }

  // A button of the start window: runs its handler, or hands it to
  // waitForCommand while that waits. Disabled buttons do nothing.
  void command(int id);

  // True when this process can open windows at all (a display exists).
  static bool windowsAvailable();

 private:
  // Runs one message through the dialog manager or the window procedure.
  void handle(void* message);
  // Waits for a message and runs it; false when the loop is told to quit.
  bool handleNextMessage();

  void* window = nullptr;   // HWND
  char licenseTitle[1024];  // from the script; empty: the dialog's own
  bool logStarted = false;
  bool waiting = false;
  bool commandPending = false;
  WindowCommand pendingCommand = WindowCommand::Cancel;
};
