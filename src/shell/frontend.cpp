// The headless driver: the start window's modal loop without a window. The
// handlers run in the order a real dialog would run them: onInit, then the
// queued Install, then whatever the user asks for, until one of them ends
// the window.
#include "shell/frontend.h"

#include "shell/sfx_main.h"

int runHeadlessWindow(Frontend& window) {
  window.beginModal();
  onInit(window);
  while (!window.isEnded()) {
    if (window.takePostedInstall()) {
      onInstall(window);
      continue;
    }
    switch (window.waitForCommand()) {
      case WindowCommand::Install:
        onInstall(window);
        break;
      case WindowCommand::Cancel:
        onCancel(window);
        break;
      case WindowCommand::Browse:
        onBrowse(window);
        break;
    }
  }
  return window.windowResult();
}
