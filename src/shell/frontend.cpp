// The headless driver: the start window's modal loop without a window. The
// handlers run in the order a real dialog would run them: onInit, then the
// queued Install, then whatever the user asks for, until one of them ends
// the window.
#include "shell/frontend.h"

#include "shell/sfx_main.h"

int Frontend::runModal() {
  ended = false;
  installPosted = false;
  result = 0;
  onInit(*this);
  while (!ended) {
    if (installPosted) {
      installPosted = false;
      onInstall(*this);
      continue;
    }
    switch (waitForCommand()) {
      case WindowCommand::Install:
        onInstall(*this);
        break;
      case WindowCommand::Cancel:
        onCancel(*this);
        break;
      case WindowCommand::Browse:
        onBrowse(*this);
        break;
    }
  }
  return result;
}

void Frontend::endWindow(int value) {
  ended = true;
  result = value;
}
