// Loading system libraries without letting a planted copy in. Windows looks
// for a library named without a path in the program's own folder first, so
// an installer started from a downloads folder would run whatever
// riched20.dll or comctl32.dll lies beside it. Every library the module
// loads by name comes from the system folder instead, and the process-wide
// search (which also serves libraries the system loads on our behalf, such
// as the theme engine) is narrowed to that folder first thing.
// POSIX loads no libraries: both calls do nothing there.
#pragma once

namespace os {

// Restricts the process's library search to the system folder. Call first
// thing in main, before anything can load a library.
void restrictLibrarySearch();

// Loads a library of the system folder by file name ("riched20.dll"); null
// when it is not there. Never looks anywhere else.
void* loadSystemLibrary(const char* name);

}  // namespace os
