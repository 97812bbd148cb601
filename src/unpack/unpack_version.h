// The unpack versions an entry header names: the version of the format
// needed to extract the entry. The main header's encryptVersion counts in
// the same numbers. The decoder reads 29 and 36; older entries are stored
// data or are reported and skipped.
#pragma once

// From 2.0 on, folders carry their own flag bits (before, only the folder
// attribute marks them) and each part of a split entry a packed-data CRC.
constexpr int kUnpackVersion20 = 20;
// 2.9: method 2.9 (LZ with filters, PPMd) and AES encryption; below it the
// entries use an older cipher.
constexpr int kUnpackVersion29 = 29;
// 3.6: the same method; the key derivation keeps the hashed input intact
// (keepInput), and encrypted headers of this version are the newest read.
constexpr int kUnpackVersion36 = 36;

// Whether the method 2.9 decoder reads entries of this version.
constexpr bool isLzVersion(int version) { return version == kUnpackVersion29 || version == kUnpackVersion36; }
