// Output file creation with the overwrite prompt, and the 8.3 alias fix.
#include "extract/output_file.h"

#include <cstdio>
#include <cstring>

#include "os/os_extract.h"
#include "platform/charset.h"
#include "platform/error_handler.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/find_file.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

namespace {

// Replaces the name component of `path` (a kNameSize buffer) by `name`.
// False, with path unchanged, when the result would not fit.
bool replaceNamePart(char* path, const char* name) {
  size_t folder = size_t(pointToName(path) - path);
  size_t length = strlen(name);
  if (folder + length >= size_t(kNameSize)) return false;
  memmove(path + folder, name, length + 1);
  return true;
}

bool hasFolderPart(const char* name) { return pointToName(name) != name; }

bool isLeafLink(const char* name, const wchar* wideName) {
  return useWideName(wideName) ? os::isLinkW(wideName) : os::isLinkA(name);
}

bool removeLeafLink(const char* name, const wchar* wideName) {
  return useWideName(wideName) ? os::removeLinkW(wideName) : os::removeLinkA(name);
}

}  // namespace

bool createOutputFile(File* file, char* name, wchar* wideName, bool* userRejected, uint64 size, uint32 dosTime,
                      bool* createdNew) {
  *userRejected = false;
  if (createdNew != nullptr) *createdNew = false;
  // Most names are free: creating only-if-new is then the one existence
  // check. Anything at the name (a link too) makes it fail, and the rules
  // below decide as before; so do missing parents.
  if (file != nullptr && file->createNew(name, wideName)) {
    if (createdNew != nullptr) *createdNew = true;
    return true;
  }
  bool aliasTried = false;
  // A link where the entry goes is an existing entry, also when it points
  // nowhere: the overwrite rules decide, and it is never written through.
  while (fileExists(name, wideName) || isLeafLink(name, wideName)) {
    if (!aliasTried) {
      aliasTried = true;
      if (freeShortName(name, wideName)) continue;
    }
    char prompt[kNameSize];
    strcpy(prompt, name);
    // A hook that cannot show the prompt leaves the answer unchanged; that
    // stops the run instead of asking again forever.
    char answer = 0;
    ui().askOverwrite(&answer, prompt, size, dosTime, file == nullptr);
    prompt[kNameSize - 1] = 0;
    if (answer == OverwriteYes) break;
    if (answer == OverwriteNo) {
      *userRejected = true;
      return false;
    }
    if (answer == OverwriteRename) {
      if (hasFolderPart(prompt)) strcpy(name, prompt);
      else if (!replaceNamePart(name, prompt)) continue;
      if (wideName != nullptr) wideName[0] = 0;
      continue;
    }
    if (answer == OverwriteCancel || answer == 0) errorHandler().exitWith(UserBreak);
  }
  // Replacing a link takes the link away and writes a plain file in its
  // place; what it pointed to stays as it was.
  if (isLeafLink(name, wideName)) {
    if (!removeLeafLink(name, wideName)) return false;
    if (file == nullptr) return true;
  }
  if (file != nullptr && file->create(name, wideName)) return true;
  // A link that appeared meanwhile is left alone: changing attributes by
  // name would reach its target.
  if (isLeafLink(name, wideName)) return false;
  // A read-only file is replaced too; missing parents are created.
  clearAttributes(name, wideName);
  createPath(name, wideName, true);
  if (file != nullptr) return file->create(name, wideName);
  return deleteFile(name, wideName);
}

bool freeShortName(const char* name, const wchar* wideName) {
  FindData found;
  if (!findOne(name, &found, wideName)) return false;
  const char* longName = pointToName(found.name);
  if (*longName == 0 || found.shortName[0] == 0) return false;
  if (compareNoCase(longName, found.shortName) == 0) return false;
  if (compareNoCase(pointToName(name), found.shortName) != 0) return false;

  char temp[kNameSize];
  bool tempFree = false;
  for (int i = 0; i < 10000; i += 123) {
    char tempName[16];
    snprintf(tempName, sizeof(tempName), "rtmp%d", i);
    strcpy(temp, name);
    if (!replaceNamePart(temp, tempName)) return false;
    if (!fileExists(temp, nullptr)) {
      tempFree = true;
      break;
    }
  }
  if (!tempFree) return false;

  char longPath[kNameSize];
  strcpy(longPath, name);
  if (!replaceNamePart(longPath, longName)) return false;
  if (!os::moveFileA(longPath, temp)) return false;

  // While the object is away, the wanted name is taken by a placeholder, so
  // that moving the object back gives it a new alias.
  File placeholder;
  bool created = false;
  if (!fileExists(name, nullptr)) created = placeholder.create(name, nullptr);
  os::moveFileA(temp, longPath);
  if (created) placeholder.closeAndDelete();
  return true;
}
