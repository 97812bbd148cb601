// Listing and testing an archive or installer (vekpack l / vekpack t) with
// the module's own reader and decoder, so that what the author checks is what
// the module will see. Volume sets are followed from the first volume; with a
// password, encrypted entries (and headers) are read too.
#pragma once

#include <string>

namespace vekpack {

// Prints one line per entry (size, packed size, method, time, name) and a
// total; 0 when the archive could be read to its end, else 1.
int listArchive(const std::string& path, const std::string& password);

// Decodes every entry and checks its CRC, writing nothing; 0 when all are
// intact, else 1.
int testArchive(const std::string& path, const std::string& password);

}  // namespace vekpack
