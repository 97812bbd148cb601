/*
 * Narrow strings are appended zero-terminated to narrowData; a non-empty wide twin goes to
 * wideData and its narrow offset to twinOffsets. Twins are added in the same order as their narrow
 * strings, so getString needs only one cursor per array: readOffset, wideReadOffset and twinIndex.
 * rewind resets the cursors for another pass; reset also empties the storage and the count.
 */
#include "platform/string_list.h"

#include <cstring>

#include "platform/charset.h"

int StringList::addString(const char* narrow, const wchar* wide) {
  if (narrow == nullptr) narrow = "";
  int32_t offset = int32_t(narrowData.size());
  size_t len = strlen(narrow) + 1;
  narrowData.add(len);
  memcpy(narrowData.data() + offset, narrow, len);
  if (wide != nullptr && wide[0] != 0) {
    twinOffsets.push(offset);
    size_t wideOffset = wideData.size();
    size_t wideLen = wideLength(wide) + 1;
    wideData.add(wideLen);
    memcpy(wideData.data() + wideOffset, wide, wideLen * sizeof(wchar));
  }
  count++;
  return offset;
}

bool StringList::getString(const char** narrow, const wchar** wide) {
  if (wide != nullptr) *wide = nullptr;
  if (size_t(readOffset) >= narrowData.size()) {
    *narrow = nullptr;
    return false;
  }
  const char* s = narrowData.data() + readOffset;
  // The next recorded offset says whether the current string has a twin: after "a" (offset 0, no
  // twin) and "b" (offset 2, twin), twinOffsets is {2}, so only the second read takes a wide
  // string.
  if (size_t(twinIndex) < twinOffsets.size() && twinOffsets[twinIndex] == readOffset) {
    const wchar* w = wideData.data() + wideReadOffset;
    if (wide != nullptr) *wide = w;
    wideReadOffset += int32_t(wideLength(w) + 1);
    twinIndex++;
  }
  readOffset += int32_t(strlen(s) + 1);
  *narrow = s;
  return true;
}

bool StringList::getString(char* narrow, wchar* wide, size_t size) {
  const char* s;
  const wchar* w;
  if (!getString(&s, &w)) return false;
  copyText(narrow, s, size);
  if (wide != nullptr) copyText(wide, w != nullptr ? w : u"", size);
  return true;
}

void StringList::rewind() { readOffset = wideReadOffset = twinIndex = 0; }

void StringList::reset() {
  narrowData.reset();
  wideData.reset();
  twinOffsets.reset();
  rewind();
  count = 0;
}
