// The Unpacker's filter bookkeeping: filter codes (compiled byte code and
// how often it was used) and pending runs (one block of the window waiting
// to be filtered when it is written out).
//
// Both lists own their elements. A pending run executes its code's commands
// through FilterProgram::sharedCommands; the two lists are only ever
// emptied together, so no run outlives its code.
#pragma once

#include <new>

#include "platform/memory.h"
#include "unpack/filter_vm.h"

struct FilterCode {
  vm::FilterProgram program;
  uint32 useCount = 0;
};

struct PendingFilter {
  uint32 blockStart = 0;  // window position
  uint32 blockLength = 0;
  uint32 useCount = 0;
  bool nextLap = false;  // the block lies in the window's next pass: the first write-out skips it
  vm::FilterProgram program;
};

// A list of owned elements on the process heap; slots may be empty (null).
template <class T>
class OwnedList {
 public:
  OwnedList() = default;
  ~OwnedList() { clear(); }
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;

  size_t size() const { return items.size(); }
  T*& operator[](size_t i) { return items[i]; }
  void push(T* item) { items.push(item); }
  static T* create() { return new (heapAlloc(sizeof(T))) T(); }
  static void destroy(T* item) {
    if (item == nullptr) return;
    item->~T();
    heapFree(item);
  }
  void clear() {
    for (size_t i = 0; i < items.size(); i++) destroy(items[i]);
    items.reset();
  }

 private:
  Array<T*> items;
};
