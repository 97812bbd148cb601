// Times, attributes, security descriptors and alternate data streams of
// extracted entries.
#include "extract/metadata.h"

#include <cstring>

#include "archive/archive.h"
#include "extract/extract_options.h"
#include "extract/sub_data.h"
#include "os/os_extract.h"
#include "platform/byte_order.h"
#include "platform/charset.h"
#include "platform/entry_time.h"
#include "platform/error_handler.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/find_file.h"
#include "platform/memory.h"

namespace {

// Process-wide: the privileges are asked for once per process.
bool privilegesTried = false;
bool saclAllowed = false;

void enableSecurityPrivilegesOnce() {
  if (privilegesTried) return;
  privilegesTried = true;
  saclAllowed = os::enableSecurityPrivileges();
}

// A SID at `offset`: revision, sub-authority count, 6-byte authority, then
// 4 bytes per sub-authority.
bool sidFits(const byte* data, size_t size, uint64 offset) {
  if (offset + 8 > size) return false;
  uint64 count = data[offset + 1];
  return count <= 15 && offset + 8 + 4 * count <= size;
}

// An access list at `offset`: 8-byte header with its total size and ACE
// count, then ACEs that each state their size and stay inside the list.
bool aclFits(const byte* data, size_t size, uint64 offset) {
  if (offset + 8 > size) return false;
  uint64 aclSize = load16le(data + offset + 2);
  uint32 aceCount = load16le(data + offset + 4);
  if (aclSize < 8 || offset + aclSize > size) return false;
  uint64 pos = 8;
  for (uint32 i = 0; i < aceCount; i++) {
    if (pos + 4 > aclSize) return false;
    uint64 aceSize = load16le(data + offset + pos + 2);
    if (aceSize < 4 || pos + aceSize > aclSize) return false;
    pos += aceSize;
  }
  return true;
}

}  // namespace

void setOpenFileTimes(File& file, const EntryTime* mtime, const EntryTime* ctime, const EntryTime* atime) {
  uint64 m = mtime != nullptr ? mtime->toFileTime64() : 0;
  uint64 c = ctime != nullptr ? ctime->toFileTime64() : 0;
  uint64 a = atime != nullptr ? atime->toFileTime64() : 0;
  if (m == 0 && c == 0 && a == 0) return;
  os::setHandleTimes(file.getHandle(), c != 0 ? &c : nullptr, a != 0 ? &a : nullptr, m != 0 ? &m : nullptr);
}

void setClosedFileAttributes(File& file, uint32 attributes, bool createdNew) {
  // Setting what a new file has already would only cost a lookup by name.
  if (createdNew && os::newFileHasAttributes(file.getName(), file.getWideName(), attributes)) return;
  setFileAttributes(file.getName(), file.getWideName(), attributes);
}

void applyServiceData(const ExtractOptions& options, Archive& archive, const char* name, const wchar* wideName) {
  const char* blockName = archive.subHeader.name;
  if (options.restoreSecurity && strcmp(blockName, "ACL") == 0) applySecurity(archive, name, wideName);
  if (strcmp(blockName, "STM") == 0) applyStream(archive, name, wideName);
}

bool isSoundSecurityDescriptor(const byte* data, size_t size) {
  const uint16 kSelfRelative = 0x8000, kDaclPresent = 0x0004, kSaclPresent = 0x0010;
  if (data == nullptr || size < 20 || data[0] != 1) return false;
  uint16 control = load16le(data + 2);
  if ((control & kSelfRelative) == 0) return false;
  uint32 owner = load32le(data + 4), group = load32le(data + 8);
  uint32 sacl = load32le(data + 12), dacl = load32le(data + 16);
  if (owner != 0 && !sidFits(data, size, owner)) return false;
  if (group != 0 && !sidFits(data, size, group)) return false;
  if ((control & kSaclPresent) != 0 && sacl != 0 && !aclFits(data, size, sacl)) return false;
  if ((control & kDaclPresent) != 0 && dacl != 0 && !aclFits(data, size, dacl)) return false;
  return true;
}

void applySecurity(Archive& archive, const char* name, const wchar* wideName) {
  if (!os::ntfsMetadataSupported()) return;
  Array<byte> descriptor;
  if (!readSubData(archive, &descriptor, nullptr)) return;
  // The system follows the offsets inside the descriptor; one that points
  // past the data it came with is refused rather than handed on.
  if (!isSoundSecurityDescriptor(descriptor.data(), descriptor.size())) {
    errorHandler().setErrorCode(Warning);
    return;
  }
  enableSecurityPrivilegesOnce();
  // Owner, group and access list; the system access list too when allowed.
  uint32 info = 7 | (saclAllowed ? 8 : 0);
  bool ok = wideName != nullptr && *wideName != 0
                ? os::setFileSecurityW(wideName, info, descriptor.data(), descriptor.size())
                : os::setFileSecurityA(name, info, descriptor.data(), descriptor.size());
  if (!ok) errorHandler().setErrorCode(Warning);
}

bool isSafeStreamName(const wchar* units, size_t count) {
  if (count < 2 || units[0] != u':' || units[1] == u':') return false;
  for (size_t i = 0; i < count; i++) {
    wchar c = units[i];
    if (c == 0 || c == u'\\' || c == u'/') return false;
  }
  return true;
}

void applyStream(Archive& archive, const char* name, const wchar* wideName) {
  if (!os::ntfsMetadataSupported()) return;
  wchar path[kNameSize + 2];
  size_t length = 0;
  if (wideName != nullptr && *wideName != 0) {
    while (wideName[length] != 0 && length < kNameSize - 1) {
      path[length] = wideName[length];
      length++;
    }
    path[length] = 0;
  } else if (!ansiToWide(name, path, kNameSize)) {
    return;
  } else {
    while (path[length] != 0) length++;
  }
  if (length == 1) {
    path[2] = path[0];
    path[0] = u'.';
    path[1] = u'\\';
    path[3] = 0;
    length = 3;
  }
  const Array<byte>& subData = archive.subHeader.subData;
  size_t units = subData.size() / 2;
  // The stream path must fit a name buffer with its terminator.
  if (length + units >= kNameSize) {
    errorHandler().setErrorCode(Corrupt);
    return;
  }
  wchar streamName[kNameSize];
  for (size_t i = 0; i < units; i++) streamName[i] = wchar(subData[2 * i] | subData[2 * i + 1] << 8);
  if (!isSafeStreamName(streamName, units)) {
    errorHandler().setErrorCode(Corrupt);
    return;
  }
  memcpy(path + length, streamName, units * sizeof(wchar));
  path[length + units] = 0;
  char narrowPath[kNameSize];
  if (!wideToAnsi(path, narrowPath, kNameSize)) narrowPath[0] = 0;

  FindData host;
  bool hostFound = findOne(name, &host, wideName);
  bool readOnly = hostFound && (host.attributes & 0x01) != 0;
  if (readOnly) setFileAttributes(name, wideName, host.attributes & ~0x01u);

  {
    File stream;
    if (stream.createOrReport(narrowPath, path)) {
      // A stream whose data fails stays open and goes with its File.
      if (readSubData(archive, nullptr, &stream)) stream.close();
    }
  }

  if (hostFound) {
    File hostFile;
    if (hostFile.open(name, wideName, true, true)) {
      uint64 c = host.ctime.toFileTime64(), a = host.atime.toFileTime64(), m = host.mtime.toFileTime64();
      os::setHandleTimes(hostFile.getHandle(), c != 0 ? &c : nullptr, a != 0 ? &a : nullptr, m != 0 ? &m : nullptr);
      hostFile.close();
    }
  }
  if (readOnly) setFileAttributes(name, wideName, host.attributes);
}
