// Heap requests through the OS seam; a failure is the run's memory error.
#include "platform/memory.h"

#include "os/os.h"
#include "platform/error_handler.h"

void* heapAlloc(size_t size) {
  void* p = os::heapAlloc(size);
  if (p == nullptr) errorHandler().memoryError();
  return p;
}

void* heapRealloc(void* p, size_t size) {
  void* q = os::heapRealloc(p, size);
  if (q == nullptr) errorHandler().memoryError();
  return q;
}

void heapFree(void* p) { os::heapFree(p); }

void* heapReallocArray(void* p, size_t count, size_t elementSize) {
  // The overflow test comes first, so count * elementSize never wraps to a small size; count
  // SIZE_MAX/2+1 with elementSize 2 is refused.
  if (elementSize != 0 && count > SIZE_MAX / elementSize) errorHandler().memoryError();
  return heapRealloc(p, count * elementSize);
}

void* zeroedAlloc(size_t size) {
  void* p = os::zeroedAlloc(size);
  if (p == nullptr) errorHandler().memoryError();
  return p;
}

void zeroedFree(void* p, size_t size) {
  // A null pointer is skipped, so a buffer that was never allocated may be freed; size must be the
  // one given at allocation.
  if (p != nullptr) os::zeroedFree(p, size);
}

void* modelAlloc(size_t size) {
  void* p = os::modelAlloc(size);
  if (p == nullptr) errorHandler().memoryError();
  return p;
}

void modelFree(void* p, size_t size) {
  if (p != nullptr) os::modelFree(p, size);
}
