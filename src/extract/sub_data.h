// The data of service sub-blocks and the archive comment. The comment is the
// "CMT" sub-block; its data, like that of "ACL" and "STM", is unpacked through
// a pipeline and a decoder of its own, so it never shares decoder state with
// the entries. The archive reader finds these blocks; reading their data is
// the extraction side's work, as for the entries.
#pragma once

#include "platform/defs.h"
#include "platform/memory.h"

class Archive;
class File;

// The archive comment ("CMT" sub-block) into `out`, without terminator: UTF-16
// comments are converted to the ANSI code page. True when at least one byte
// was read. The archive's file position is restored.
bool readComment(Archive& archive, Array<byte>& out);

// Unpacks the data of the sub-block just read (archive.subHeader) into `out`
// (resized to its unpacked size) or, with out null, into the open file
// `dest`. The file position must be at the sub-block's data. Encrypted data
// takes the archive's password.
bool readSubData(Archive& archive, Array<byte>* out, File* dest);
