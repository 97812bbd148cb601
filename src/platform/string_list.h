// StringList: an append-only list of narrow strings, each with an optional
// UTF-16 twin, read back in order. Holds file masks and archive names.
// Strings are stored one after another, zero-terminated; a twin is found by
// the narrow string's offset, recorded when the twin was added.
#pragma once

#include "platform/defs.h"
#include "platform/memory.h"

class StringList {
 public:
  StringList() = default;
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;

  // Appends `narrow` (null counts as empty) and, when not empty, its wide
  // twin. Returns the string's offset in the narrow data.
  int addString(const char* narrow, const wchar* wide = nullptr);
  // The next string and its twin (null when it has none); false with a null
  // string at the end. The pointers stay valid until the next addString.
  bool getString(const char** narrow, const wchar** wide = nullptr);
  // Copying form: at most size - 1 characters of each (the wide buffer gets
  // an empty text when there is no twin).
  bool getString(char* narrow, wchar* wide, size_t size);
  void rewind();
  void reset();
  int itemsCount() const { return count; }

 private:
  Array<char> narrowData;
  Array<wchar> wideData;
  Array<int32_t> twinOffsets;
  int32_t readOffset = 0;
  int32_t wideReadOffset = 0;
  int32_t twinIndex = 0;
  int32_t count = 0;
};
