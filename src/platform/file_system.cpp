/*
 * Carries out the name-based file-system helpers, choosing for each call between the wide and the
 * narrow system call through useWideName. makeDir turns a system error into a small code.
 * createPath walks a path, calls makeDir at each backslash prefix and then on the whole path, and
 * ignores every result. setFileTimes converts each given EntryTime to a file time and clears a
 * read-only attribute for the length of the system call. Nothing here keeps state between calls.
 */
#include "platform/file_system.h"

#include <cstring>

#include "os/os_extract.h"
#include "platform/charset.h"
#include "platform/path.h"

bool useWideName(const wchar* wideName) { return wideName != nullptr && wideName[0] != 0 && os::isNtFamily(); }

int makeDir(const char* name, const wchar* wideName, uint32 attributes) {
  bool ok = useWideName(wideName) ? os::createDirectoryW(wideName) : os::createDirectoryA(name);
  if (ok) {
    // A new folder mostly has them already; asking costs less than setting.
    if (!os::newFileHasAttributes(name, wideName, attributes)) setFileAttributes(name, wideName, attributes);
    return 0;
  }
  uint32 error = os::lastError();
  // A missing file or path gives 2, as when creating a\b\c while a\b is absent; any other error
  // code gives 1.
  return error == os::kErrorFileNotFound || error == os::kErrorPathNotFound ? 2 : 1;
}

void createPath(const char* path, const wchar* widePath, bool skipLastName) {
  char narrow[kNameSize];
  if (widePath != nullptr && widePath[0] != 0) {
    wchar wide[kNameSize];
    // The narrow path may be null here; it then counts as empty, and every narrow name below comes
    // from converting the wide prefix.
    size_t narrowLen = strlen(path != nullptr ? path : "");
    size_t i = 0;
    // Each backslash after the first character ends a folder prefix, so a leading backslash never
    // produces an empty name; prefixes of kNameSize characters or more are never reached.
    for (; widePath[i] != 0 && i < kNameSize; i++) {
      if (widePath[i] == '\\' && i > 0) {
        memcpy(wide, widePath, i * sizeof(wchar));
        wide[i] = 0;
        // The narrow name that goes along: the narrow path's prefix of the
        // same length, or the wide prefix converted once the narrow one ended.
        if (i <= narrowLen) {
          memcpy(narrow, path, i);
          narrow[i] = 0;
        } else if (!wideToAnsi(wide, narrow, kNameSize)) {
          narrow[0] = 0;
        }
        // The result is ignored: a prefix that already exists fails like any other error, and the
        // next, deeper prefix is still tried.
        makeDir(narrow, wide, 0);
      }
    }
    if (!skipLastName && i > 0 && i < kNameSize && !isPathSeparator(widePath[i - 1])) {
      // The whole narrow name is converted from the wide path here, not taken from path.
      if (!wideToAnsi(widePath, narrow, kNameSize)) narrow[0] = 0;
      makeDir(narrow, widePath, 0);
    }
    return;
  }
  if (path == nullptr) return;
  size_t i = 0;
  // i is p's byte offset in path; the walk advances with nextChar and stops before a prefix could
  // reach kNameSize bytes.
  for (const char* p = path; *p != 0 && i < kNameSize; p = nextChar(p)) {
    i = size_t(p - path);
    if (i >= kNameSize) break;
    if (*p == '\\' && i > 0) {
      memcpy(narrow, path, i);
      narrow[i] = 0;
      makeDir(narrow, nullptr, 0);
    }
  }
  size_t len = strlen(path);
  if (!skipLastName && len > 0 && len < kNameSize && !isPathSeparator(*pointToLastChar(path)))
    makeDir(path, nullptr, 0);
}

bool fileExists(const char* name, const wchar* wideName) {
  return getFileAttributes(name, wideName) != os::kInvalidAttributes;
}

uint32 getFileAttributes(const char* name, const wchar* wideName) {
  return useWideName(wideName) ? os::getFileAttributesW(wideName) : os::getFileAttributesA(name);
}

bool isFolderAttr(uint32 attributes) {
  return attributes != os::kInvalidAttributes && (attributes & os::kAttrDirectory) != 0;
}

bool setFileAttributes(const char* name, const wchar* wideName, uint32 attributes) {
  return useWideName(wideName) ? os::setFileAttributesW(wideName, attributes)
                               : os::setFileAttributesA(name, attributes);
}

bool clearAttributes(const char* name, const wchar* wideName) { return setFileAttributes(name, wideName, 0); }

bool deleteFile(const char* name, const wchar* wideName) {
  return useWideName(wideName) ? os::deleteFileW(wideName) : os::deleteFileA(name);
}

void fullPathName(const char* src, char* out) {
  char full[kNameSize];
  if (os::getFullPathNameA(src, full, kNameSize)) {
    memcpy(out, full, strlen(full) + 1);
  } else if (out != src) {
    copyText(out, src, kNameSize);
  }
}

void setFileTimes(const char* name, const EntryTime* mtime, const EntryTime* ctime, const EntryTime* atime) {
  // Off the NT family nothing is set and nothing is reported.
  if (!os::isNtFamily()) return;
  uint64 m = 0, c = 0, a = 0;
  bool setM = mtime != nullptr && mtime->isSet();
  bool setC = ctime != nullptr && ctime->isSet();
  // An absent or unset time is passed on as null, not as 0.
  bool setA = atime != nullptr && atime->isSet();
  if (setM) m = mtime->toFileTime();
  if (setC) c = ctime->toFileTime();
  if (setA) a = atime->toFileTime();
  // A read-only file cannot be opened for writing its times: lift the
  // attribute for the call and put it back afterwards.
  uint32 attributes = os::getFileAttributesA(name);
  bool readOnly = attributes != os::kInvalidAttributes && (attributes & os::kAttrReadOnly) != 0;
  if (readOnly) os::setFileAttributesA(name, 0);
  // Only the narrow name is used, even on the NT family. The call takes creation, access and write
  // times in that order, unlike this function's own order.
  os::setFileTimesA(name, setC ? &c : nullptr, setA ? &a : nullptr, setM ? &m : nullptr);
  // The whole attribute value read before is put back, not only the read-only bit.
  if (readOnly) os::setFileAttributesA(name, attributes);
}
