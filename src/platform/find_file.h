// FindFile: enumerates the entries that match a mask such as dir\*.txt,
// skipping "." and "..", and reports each with its full name (the mask's
// folder part followed by the found name), size, attributes and times.
// findOne looks up a single name the same way.
#pragma once

#include "os/os.h"
#include "platform/defs.h"
#include "platform/entry_time.h"

struct FindData {
  // Defined out of line: the member defaults (three times nine time fields
  // among them) are then set in one place instead of at every declaration.
  FindData();

  char name[kNameSize];
  // Empty when every character of the name is printable ASCII.
  wchar wideName[kNameSize];
  uint64 size = 0;
  uint32 attributes = 0;
  uint32 dosTime = 0;
  bool isFolder = false;
  EntryTime mtime, ctime, atime;
  // The system's 8.3 alternate name, narrow; empty when there is none.
  char shortName[kNameSize];
};

class FindFile {
 public:
  FindFile();
  ~FindFile();
  FindFile(const FindFile&) = delete;
  FindFile& operator=(const FindFile&) = delete;

  // The next `next` starts a new search with this mask. The wide mask is
  // the one given or, without one, the narrow mask converted.
  void setMask(const char* mask, const wchar* wideMask = nullptr);
  // The next match; false at the end, or at once when the mask is empty.
  bool next(FindData* fd);

 private:
  char mask[kNameSize];
  wchar wideMask[kNameSize];
  bool firstCall;
  os::FindHandle handle;
};

// One lookup of a name that holds no wildcard; false when it does or when
// nothing is found.
bool findOne(const char* name, FindData* fd, const wchar* wideName = nullptr);
