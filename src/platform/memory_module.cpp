// The few pieces of the C++ runtime the module's code asks for, built into
// the module only (the tests and vekpack keep the toolchain's runtime).
//
// The module never throws and has no RTTI, but its classes with virtual
// destructors still name operator delete, and abstract classes name
// __cxa_pure_virtual. Taken from the toolchain's library, these bring its
// exception machinery along: the unwinder, the verbose terminate handler and
// its name demangler, several times the size of the module's own code. Here
// they go to the process heap through heapAlloc/heapFree like every other
// allocation, and a failed request is the run's memory error, as elsewhere.
#include <cstddef>
#include <new>

#include "platform/memory.h"

void* operator new(std::size_t size) { return heapAlloc(size); }
void* operator new[](std::size_t size) { return heapAlloc(size); }
void operator delete(void* p) noexcept { heapFree(p); }
void operator delete[](void* p) noexcept { heapFree(p); }
void operator delete(void* p, std::size_t) noexcept { heapFree(p); }
void operator delete[](void* p, std::size_t) noexcept { heapFree(p); }

// Reached only through a call of a pure virtual function during construction
// or destruction, a fault of the code rather than of any input: stop at once.
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }
