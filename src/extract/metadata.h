// File metadata after an entry's data: times on the open output file,
// attributes once it is closed, and the service sub-blocks that follow an
// extracted entry: an NTFS security descriptor ("ACL") and alternate data
// streams ("STM"). Where the file system has neither, those two do nothing.
#pragma once

#include "platform/defs.h"

class Archive;
class File;
struct EntryTime;
struct ExtractOptions;

// Sets the given times (null or not set: left alone) on the open file.
void setOpenFileTimes(File& file, const EntryTime* mtime, const EntryTime* ctime, const EntryTime* atime);
// Sets the attributes by the file's name; call after closing it. createdNew:
// the file is new (see createOutputFile), so attributes it has already are
// not set again.
void setClosedFileAttributes(File& file, uint32 attributes, bool createdNew = false);

// Applies the service sub-block just read (archive.subHeader) to the entry
// extracted last: "ACL" when options.restoreSecurity is on, "STM" always.
// wideName may be null. The archive must be positioned at the block's data.
void applyServiceData(const ExtractOptions& options, Archive& archive, const char* name, const wchar* wideName);
void applySecurity(Archive& archive, const char* name, const wchar* wideName);
void applyStream(Archive& archive, const char* name, const wchar* wideName);

// A stored stream name (UTF-16 units, no terminator) that names a stream of
// its host file and nothing else: ':' then a non-empty name, and no path
// separator or zero unit anywhere, so that appending it to the host's path
// can never lead to another file.
bool isSafeStreamName(const wchar* units, size_t count);

// A self-relative security descriptor whose owner, group and access lists
// all lie inside its `size` bytes.
bool isSoundSecurityDescriptor(const byte* data, size_t size);
