// OS calls of the extraction subsystem: times on an open handle, renaming,
// NTFS security descriptors, alternate data streams and the privileges that
// restoring security needs. On POSIX security descriptors and streams do not
// exist: ntfsMetadataSupported answers no and the extraction skips them.
#pragma once

#include "os/os.h"
#include "platform/defs.h"

namespace os {

// File times as Windows FILETIME values (100 ns units since 1601, UTC). A
// null pointer leaves that time as it is. POSIX has no settable creation time.
bool setHandleTimes(FileHandle h, const uint64* creation, const uint64* access, const uint64* write);

// True when the last component of the name is a link: a symbolic link on
// POSIX; a symbolic link, junction or other reparse point on Windows. The
// link itself is examined, never what it points to, so a dangling link
// counts too. Output files are never written through such a link.
bool isLinkA(const char* name);
bool isLinkW(const wchar* name);
// Removes such a link itself; what it points to stays as it is.
bool removeLinkA(const char* name);
bool removeLinkW(const wchar* name);

// True when a file just created by this process (createNewFile*) already
// has these attributes, so setting them would change nothing: on POSIX
// when they do not ask for read-only (the only one mapped there); on
// Windows when the name's attributes are these (asking is one call,
// setting opens, sets and closes; a new file may have inherited some from
// its folder, so they are asked, not assumed).
bool newFileHasAttributes(const char* name, const wchar* wideName, uint32 attributes);

// Renames a file or folder (narrow names).
bool moveFileA(const char* from, const char* to);

// True where files carry security descriptors and alternate data streams
// (NT-family Windows).
bool ntfsMetadataSupported();

// Enables the security and restore privileges of the process token. True when
// the security privilege was granted, so the system access list may be set.
bool enableSecurityPrivileges();

// Applies a self-relative security descriptor of `size` bytes. `info` is the
// SECURITY_INFORMATION mask.
bool setFileSecurityA(const char* name, uint32 info, const void* descriptor, size_t size);
bool setFileSecurityW(const wchar* name, uint32 info, const void* descriptor, size_t size);

}  // namespace os
