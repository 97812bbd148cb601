// The Windows module's process entry, in place of the C runtime's start-up
// code. The module uses nothing that code prepares: it reads its command line
// from the system (os::getCommandLine) rather than argv, has no thread-local
// objects, no floating point and no auto-imported data, and ends through
// os::exitProcess. The C functions it calls (string functions, _vsnprintf,
// stderr) are the system's msvcrt.dll, which sets itself up when it loads.
// Left out, the start-up code and what it drags in (argument globbing, TLS
// callbacks, the pseudo-relocation fixer, the math error hook and their
// unwind data) were about 10 KiB of the module.
//
// Static constructors still run: __main, below, runs them (main() calls it
// too, as in every program this toolchain builds; they run once).
#include <stdlib.h>

#include "os/os.h"

int main(int argc, char** argv);

// The toolchain's own __main also registers the .dtors list, which nothing
// here fills (static destructors go through atexit), and keeps writable state
// for it. The constructor list is the linker's: a count or -1, the
// constructors, a null; they run last to first.
using Constructor = void (*)();
extern "C" Constructor __CTOR_LIST__[];

extern "C" __attribute__((used, externally_visible)) void __main() {
  static bool done;
  if (done) return;
  done = true;
  size_t count = reinterpret_cast<size_t>(__CTOR_LIST__[0]);
  if (count == static_cast<size_t>(-1))
    for (count = 0; __CTOR_LIST__[count + 1] != nullptr; count++) {
    }
  for (size_t i = count; i >= 1; i--) __CTOR_LIST__[i]();
}

// The start-up code also supplied atexit, which the toolchain's import library
// leaves out; without it the calls would be bound through runtime
// pseudo-relocations that nothing here applies (the build's module check
// fails on those). The destructors of static objects go to msvcrt's own
// table, as before.
extern "C" int atexit(void (*function)()) { return _onexit(reinterpret_cast<_onexit_t>(function)) != nullptr ? 0 : -1; }

// The system enters with the stack aligned to 4 bytes on 32-bit Windows. The
// 32-bit module's code asks for no more (CMakeLists.txt); the attribute keeps
// the entry right for code that assumes 16.
//
// With link-time optimisation the linker does not count the entry as used
// (nothing in the code calls it), so `used` keeps it. The call to __main here
// makes the linker load it with the program's own code: otherwise only the
// optimised code asks for it, the linker loads it (and the constructor table
// it reads) late, and mingw's ld 2.40 crashes on that.
extern "C" __attribute__((force_align_arg_pointer, used)) void WinMainCRTStartup() {
  __main();
  os::exitProcess(main(0, nullptr));
}
