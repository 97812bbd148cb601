/*
 * Runs directory searches through the OS find calls, wide on the NT family and narrow elsewhere.
 * FindFile keeps the mask and the open search handle between calls: setMask closes any search and
 * marks the next call as the first, and next opens the search on that first call and steps it
 * afterwards. next passes over dot entries and entries whose full name would not fit. fillFindData
 * builds each reported name from the mask's folder part plus the found name, and copies size,
 * attributes and times. findOne opens a search for one name, keeps its first entry and closes it
 * at once.
 */
#include "platform/find_file.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/path.h"

namespace {

// Only "." and ".." match; a name such as "..x" or ".git" is a real entry.
bool isDotEntry(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

bool isDotEntry(const wchar* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Fills fd from a found entry: its name placed after the mask's folder
// part. False when the combined name does not fit; the entry is then
// passed over rather than reported under a cut name.
bool fillFindData(const char* mask, const wchar* wideMask, bool wide, const os::FindEntry& e, FindData* fd) {
  if (wide) {
    // folder counts the characters up to and including the last separator: for C:\d\*.txt it is 5,
    // and a found a.txt becomes C:\d\a.txt.
    size_t folder = size_t(pointToName(wideMask) - wideMask);
    size_t len = wideLength(e.wideName);
    // The test uses >= so that room remains for the terminator.
    if (folder + len >= kNameSize) return false;
    memcpy(fd->wideName, wideMask, folder * sizeof(wchar));
    memcpy(fd->wideName + folder, e.wideName, (len + 1) * sizeof(wchar));
    // A wide name with no ANSI form makes the whole entry be passed over, while a missing short
    // name only leaves shortName empty.
    if (!wideToAnsi(fd->wideName, fd->name, kNameSize)) return false;
    if (!wideToAnsi(e.wideShortName, fd->shortName, kNameSize)) fd->shortName[0] = 0;
  } else {
    size_t folder = size_t(pointToName(mask) - mask);
    size_t len = strlen(e.name);
    if (folder + len >= kNameSize) return false;
    memcpy(fd->name, mask, folder);
    memcpy(fd->name + folder, e.name, len + 1);
    if (!ansiToWide(fd->name, fd->wideName, kNameSize)) fd->wideName[0] = 0;
    copyText(fd->shortName, e.shortName, kNameSize);
  }
  fd->size = e.size;
  fd->attributes = e.attributes;
  fd->isFolder = (e.attributes & os::kAttrDirectory) != 0;
  fd->mtime.fromFileTime(e.writeTime);
  fd->ctime.fromFileTime(e.creationTime);
  fd->atime.fromFileTime(e.accessTime);
  fd->dosTime = fd->mtime.toDosTime();
  // A name of printable ASCII has its wide copy cleared, so an empty wideName tells callers that
  // the narrow name is enough.
  if (isPrintableAscii(fd->name)) fd->wideName[0] = 0;
  return true;
}

// The two masks to search with: the wide one on the NT family (converted
// from the narrow one when empty), else the narrow one (converted back
// when only a wide one exists).
bool prepareMasks(const char* mask, const wchar* wideMask, char* narrowOut, wchar* wideOut) {
  copyText(narrowOut, mask, kNameSize);
  copyText(wideOut, wideMask, kNameSize);
  if (os::isNtFamily()) {
    if (wideOut[0] == 0 && !ansiToWide(narrowOut, wideOut, kNameSize)) return false;
  } else if (narrowOut[0] == 0 && !wideToAnsi(wideOut, narrowOut, kNameSize)) {
    return false;
  }
  return true;
}

}  // namespace

FindData::FindData() = default;

FindFile::FindFile() : firstCall(true), handle(nullptr) {
  mask[0] = 0;
  wideMask[0] = 0;
}

FindFile::~FindFile() { os::findClose(handle); }

void FindFile::setMask(const char* newMask, const wchar* newWideMask) {
  copyText(mask, newMask, kNameSize);
  if (newWideMask != nullptr && newWideMask[0] != 0) copyText(wideMask, newWideMask, kNameSize);
  else if (!ansiToWide(mask, wideMask, kNameSize)) wideMask[0] = 0;
  os::findClose(handle);
  handle = nullptr;
  firstCall = true;
}

bool FindFile::next(FindData* fd) {
  // An empty mask ends the search at once, including before setMask has ever run.
  if (mask[0] == 0) return false;
  char narrow[kNameSize];
  wchar wide[kNameSize];
  // Both masks are rebuilt on each call; these copies, not the members, give fillFindData its
  // folder prefix.
  if (!prepareMasks(mask, wideMask, narrow, wide)) return false;
  bool nt = os::isNtFamily();
  os::FindEntry entry;
  for (;;) {
    if (firstCall) {
      firstCall = false;
      handle = nt ? os::findFirstW(wide, &entry) : os::findFirstA(narrow, &entry);
      // When the first search fails, handle stays null, so every later call also returns false
      // until setMask.
      if (handle == nullptr) return false;
    } else {
      if (handle == nullptr) return false;
      // At the end of the listing the handle is not closed here; setMask or the destructor closes
      // it.
      if (!(nt ? os::findNextW(handle, &entry) : os::findNextA(handle, &entry))) return false;
    }
    // Dot entries, and entries fillFindData refuses, go on to the next entry instead of ending the
    // search.
    if (nt ? isDotEntry(entry.wideName) : isDotEntry(entry.name)) continue;
    if (fillFindData(narrow, wide, nt, entry, fd)) return true;
  }
}

bool findOne(const char* name, FindData* fd, const wchar* wideName) {
  if (isWildcard(name, wideName)) return false;
  char narrow[kNameSize];
  wchar wide[kNameSize];
  // A null name is replaced by empty text, so prepareMasks always has both forms to copy and
  // convert.
  if (!prepareMasks(name != nullptr ? name : "", wideName != nullptr ? wideName : u"", narrow, wide)) return false;
  bool nt = os::isNtFamily();
  os::FindEntry entry;
  os::FindHandle h = nt ? os::findFirstW(wide, &entry) : os::findFirstA(narrow, &entry);
  if (h == nullptr) return false;
  os::findClose(h);
  // Only the first entry the search returned is used.
  return fillFindData(narrow, wide, nt, entry, fd);
}
