// Folders, attributes, deletion, full paths and file times by name. Each
// operation that takes both a narrow and a wide name uses the wide one on
// the NT family when it is present and not empty, else the narrow one.
// These helpers report by their result only; none logs or sets an exit code.
#pragma once

#include "os/os.h"
#include "platform/defs.h"
#include "platform/entry_time.h"

// The wide form of a name is used: NT family and a non-empty wide name.
bool useWideName(const wchar* wideName);

// Creates one folder and gives it `attributes` (also when 0). Returns 0 on
// success, 2 when a parent is missing, 1 for any other failure.
int makeDir(const char* name, const wchar* wideName, uint32 attributes);
// Creates every folder along the path, at each '\' (not '/'), and the whole
// path itself unless skipLastName is set or the path ends in a separator.
// No result: callers test what they need afterwards.
void createPath(const char* path, const wchar* widePath, bool skipLastName);
bool fileExists(const char* name, const wchar* wideName = nullptr);
// os::kInvalidAttributes when the name cannot be read.
uint32 getFileAttributes(const char* name, const wchar* wideName = nullptr);
bool isFolderAttr(uint32 attributes);
bool setFileAttributes(const char* name, const wchar* wideName, uint32 attributes);
bool clearAttributes(const char* name, const wchar* wideName);
bool deleteFile(const char* name, const wchar* wideName);
// The absolute form of src in out (kNameSize bytes); src unchanged when
// that fails or does not fit. out may be src.
void fullPathName(const char* src, char* out);
// Sets the times that are given and set, on the NT family only; a
// read-only file stays read-only.
void setFileTimes(const char* name, const EntryTime* mtime, const EntryTime* ctime, const EntryTime* atime);
