// Heap helpers and the growable array. All dynamic memory comes from the
// process heap through the OS seam; a failed request is the error handler's
// memory error (exit code 8), so callers never see null from these.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/defs.h"

void* heapAlloc(size_t size);
void* heapRealloc(void* p, size_t size);  // null p allocates
void heapFree(void* p);                   // null is fine
// heapRealloc for count elements; a size that overflows is a memory error.
void* heapReallocArray(void* p, size_t count, size_t elementSize);
// Zeroed memory for large buffers, without a pass that clears it (see
// os::zeroedAlloc); given back with zeroedFree and the same size.
void* zeroedAlloc(size_t size);
void zeroedFree(void* p, size_t size);  // null is fine
// Zeroed memory for the PPMd model (see os::modelAlloc), given back with
// modelFree and the same size.
void* modelAlloc(size_t size);
void modelFree(void* p, size_t size);  // null is fine

// Growable array of trivially copyable elements: data, used count, allocated
// count. Growing by n beyond the allocation makes it old + old/4 + 32, or the
// needed count when larger. Memory is not zeroed.
template <class T>
class Array {
  static_assert(std::is_trivially_copyable_v<T>, "Array holds plain data");

 public:
  Array() = default;
  explicit Array(size_t n) { resize(n); }
  ~Array() { heapFree(items); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  T* data() { return items; }
  const T* data() const { return items; }
  size_t size() const { return used; }
  size_t capacity() const { return allocated; }
  T& operator[](size_t i) { return items[i]; }
  const T& operator[](size_t i) const { return items[i]; }

  void add(size_t n) {
    size_t needed = used + n;
    if (needed < used) needed = SIZE_MAX;  // wrapped: the request below fails
    if (needed > allocated) {
      size_t grown = allocated + allocated / 4 + 32;
      if (grown < needed) grown = needed;
      items = static_cast<T*>(heapReallocArray(items, grown, sizeof(T)));
      allocated = grown;
    }
    used = needed;
  }
  void push(const T& v) {
    add(1);
    items[used - 1] = v;
  }
  void resize(size_t n) {
    if (n > used) add(n - used);
    else used = n;
  }
  void clear() { used = 0; }
  void reset() {
    heapFree(items);
    items = nullptr;
    used = allocated = 0;
  }

 private:
  T* items = nullptr;
  size_t used = 0;
  size_t allocated = 0;
};

// One object on the process heap, made and unmade as new and delete would,
// but from heapAlloc. heapNew/heapDelete serve an object whose owner is not
// a C++ scope (a window's property); HeapPtr owns one: it deletes the object
// with itself or when another is created in its place.
template <class T, class... Args>
T* heapNew(Args&&... args) {
  return new (heapAlloc(sizeof(T))) T(std::forward<Args>(args)...);
}

template <class T>
void heapDelete(T* p) {
  if (p == nullptr) return;
  p->~T();
  heapFree(p);
}

template <class T>
class HeapPtr {
 public:
  HeapPtr() = default;
  ~HeapPtr() { heapDelete(object); }
  HeapPtr(const HeapPtr&) = delete;
  HeapPtr& operator=(const HeapPtr&) = delete;

  template <class... Args>
  T& create(Args&&... args) {
    heapDelete(object);
    object = nullptr;
    object = heapNew<T>(std::forward<Args>(args)...);
    return *object;
  }

  T* get() const { return object; }
  T* operator->() const { return object; }
  T& operator*() const { return *object; }
  explicit operator bool() const { return object != nullptr; }

 private:
  T* object = nullptr;
};
