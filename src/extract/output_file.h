// Output file creation under the overwrite policy. When nothing of the wanted
// name exists the file is simply created, with its missing parent folders.
// When something exists the user decides through askOverwrite: replace it,
// keep it (the entry is not written), give another name, or stop the run.
// The same routine serves folder entries whose name is taken by a file: it
// deletes that file once the user agrees.
// A link at the name (dangling or not) counts as an existing entry; replacing
// it removes the link and creates a plain file, so nothing is ever written
// through a link at the leaf. Links among the parent folders are followed.
#pragma once

#include "platform/defs.h"

class File;

// name: a kNameSize buffer that may be rewritten (a rename answer); the final
// name is left in it. wideName: a kNameSize buffer or null; it is emptied
// whenever the narrow name changes. With a file object, creates the file for
// writing; without one, deletes the existing file. *userRejected is set when
// the user chose to keep the existing file; callers then report nothing.
// size and dosTime describe the archived entry for the prompt.
// *createdNew (when given) says whether the file is new, made where nothing
// had the name: a plain file with the system's default attributes, so the
// caller can skip the checks an existing object would need.
bool createOutputFile(File* file, char* name, wchar* wideName, bool* userRejected, uint64 size, uint32 dosTime,
                      bool* createdNew = nullptr);

// When `name` is only the 8.3 alias of an existing object with another long
// name, gives that object a new alias so the wanted name becomes free. True
// when it moved the alias away.
bool freeShortName(const char* name, const wchar* wideName);
