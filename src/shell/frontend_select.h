// The front end of this build: the windows where the system has them, the
// terminal dialogue otherwise.
#pragma once

class Frontend;

// Chosen once per run, before runSfx. A run with the silent switch, a run
// driven by a script and a run where no window can be opened (no display)
// get the terminal front end, so that they never wait for a window.
Frontend& selectFrontend();
