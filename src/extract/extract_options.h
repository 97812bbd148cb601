// ExtractOptions: the option record of one extraction. The shell fills it
// (command 'X', the mask "*", its own module path as the archive name,
// restoreSecurity on) and hands it to the ExtractDriver; the archive reader
// takes the password from it.
#pragma once

#include "platform/defs.h"
#include "platform/string_list.h"

struct ExtractOptions {
  ExtractOptions() {
    password[0] = 0;
    destinationPath[0] = 0;
  }
  ExtractOptions(const ExtractOptions&) = delete;
  ExtractOptions& operator=(const ExtractOptions&) = delete;

  // 'X': extract with the stored paths.
  char command = 0;
  // Entries are extracted when their name matches one of these masks.
  StringList fileMasks;
  StringList archiveNames;
  // Initial password for encrypted entries (ANSI, zero-terminated).
  char password[kPasswordSize];
  // Apply stored security descriptors ("ACL" sub-blocks).
  bool restoreSecurity = false;
  bool setModificationTime = true;
  bool setCreationTime = false;
  bool setAccessTime = false;
  // Prefix of every output path; empty extracts below the current folder.
  char destinationPath[kNameSize];
};
