// The block header reader: finding the archive, decoding every block type
// and field, and the reports for damaged or truncated archives.
#include <cstring>
#include <functional>

#include "archive/entry_names.h"
#include "archive_fixture.h"
#include "platform/charset.h"
#include "platform/crc32.h"

namespace {

// A running CRC-32 seeded with all ones and complemented at the end gives the standard CRC-32.
// fileCrc is compared against this value.
uint32 crcOf(const Bytes& b) { return ~crc32(0xFFFFFFFFu, b.data(), b.size()); }

// An archive holding one entry, then an end block.
Bytes oneEntry(const Entry& e) {
  ArchiveBuilder b;
  b.addFile(e).addEnd();
  return b.toBytes();
}

}  // namespace

// The search reads 64 KiB pieces from offset 7 on, each keeping the last 6
// bytes of the one before: markers at, across and just after the ends of
// the first two pieces (65543 and 131073) are found too.
TEST_F(ArchiveTest, FindsTheMarkerWithinTheFirst512KiB) {
  // Offsets 1 to 6 fail because the search begins at offset 7 and only offset 0 is checked before
  // it. 524272 is the last offset accepted and 524273 the first refused.
  struct Case {
    size_t offset;
    bool found;
  } cases[] = {{0, true},      {3, false},     {6, false},     {7, true},     {0x18A00, true},
               {65536, true},  {65537, true},  {65540, true},  {65543, true}, {131070, true},
               {131073, true}, {524272, true}, {524273, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    ArchiveBuilder b;
    // The filler bytes before the marker are what sfxSize must report.
    b.main.prefix.assign(c.offset, 'x');
    b.addComment("c").addFile("a.txt", bytesOf("hello")).addEnd();
    Archive a;
    openPlain(a, b.toBytes());
    ASSERT_EQ(a.isArchive(false), c.found);
    if (!c.found) continue;
    EXPECT_EQ(a.sfxSize, c.offset);
    EXPECT_TRUE(a.hasComment);
    // The first block follows the 13-byte main header.
    EXPECT_EQ(static_cast<uint64>(a.tell()), c.offset + 7 + 13);
    // searchBlock steps over the comment sub-block to reach the file block.
    ASSERT_GT(a.searchBlock(FileBlock), 0u);
    EXPECT_STREQ(a.fileHeader.name, "a.txt");
  }
  EXPECT_TRUE(hooks.errors.empty());
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ArchiveTest, DecodesFileBlockFields) {
  // DOS time stores seconds in two-second units, so the even 58 survives the round trip.
  // 2004-02-29 checks a leap day.
  const uint32 dos = vekpack::makeDosTime(2004, 2, 29, 23, 59, 58);
  struct Case {
    const char* what;
    std::function<void(Entry&)> make;
    std::function<void(const FileHeader&)> check;
  } cases[] = {
      {"plain stored file",
       [&](Entry& e) {
         e.name = "a.txt";
         e.data = bytesOf("hello");
         e.dosTime = dos;
         e.attributes = 0x21;
       },
       [&](const FileHeader& h) {
         EXPECT_STREQ(h.name, "a.txt");
         EXPECT_EQ(h.wideName[0], 0);
         EXPECT_EQ(h.fullPackSize, 5u);
         EXPECT_EQ(h.fullUnpackedSize, 5u);
         EXPECT_EQ(h.fileCrc, crcOf(bytesOf("hello")));
         // Method 0x30, unpack version 29 and host 2 are the builder's defaults. ctime has year 0
         // because no extended times are stored.
         EXPECT_EQ(h.method, 0x30);
         EXPECT_EQ(h.unpackVersion, 29);
         EXPECT_EQ(h.hostOs, 2);
         EXPECT_EQ(h.attributes, 0x21u);
         EXPECT_EQ(h.fileTime, dos);
         EXPECT_EQ(h.mtime.year, 2004);
         EXPECT_EQ(h.mtime.month, 2);
         EXPECT_EQ(h.mtime.day, 29);
         EXPECT_EQ(h.mtime.hour, 23);
         EXPECT_EQ(h.mtime.minute, 59);
         EXPECT_EQ(h.mtime.second, 58);
         EXPECT_EQ(h.mtime.remainder, 0);
         EXPECT_EQ(h.ctime.year, 0);
         EXPECT_FALSE(isDirectory(h));
       }},
      {"64-bit sizes",
       [](Entry& e) {
         e.name = "big";
         e.data = bytesOf("abc");
         e.highPackSize = 1;
         e.highUnpackedSize = 2;
       },
       [](const FileHeader& h) {
         // Each full size joins the high word above the low one: 1 << 32 | 3 and 2 << 32 | 3.
         EXPECT_EQ(h.fullPackSize, 0x100000003ull);
         EXPECT_EQ(h.fullUnpackedSize, 0x200000003ull);
       }},
      {"unknown unpacked size",
       [](Entry& e) {
         e.name = "u";
         e.unpackedSize = 0xFFFFFFFF;
       },
       [](const FileHeader& h) {
         // Without the 64-bit fields, a low size of 0xFFFFFFFF means unknown. It is stored as high
         // word 0x7FFFFFFF and low word 0, which gives 0x7FFFFFFF00000000.
         EXPECT_EQ(h.fullUnpackedSize, 0x7FFFFFFF00000000ull);
         EXPECT_EQ(h.unpackedSize, 0u);
         EXPECT_EQ(h.highUnpackedSize, 0x7FFFFFFFu);
       }},
      {"all ones with the 64-bit fields is a size",
       [](Entry& e) {
         e.name = "u";
         e.unpackedSize = 0xFFFFFFFF;
         // With the 64-bit fields present, the same all-ones low word is read as a real size.
         e.largeSizes = true;
       },
       [](const FileHeader& h) { EXPECT_EQ(h.fullUnpackedSize, 0xFFFFFFFFull); }},
      {"salt",
       [](Entry& e) {
         e.name = "s";
         e.salt = std::array<byte, 8>{1, 2, 3, 4, 5, 6, 7, 8};
       },
       [](const FileHeader& h) {
         const byte want[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         EXPECT_EQ(std::memcmp(h.salt, want, 8), 0);
         EXPECT_TRUE(h.flags & FileSalt);
       }},
      {"extended times 0xD000 then 0x12",
       [&](Entry& e) {
         e.name = "t";
         e.dosTime = dos;
         e.flags = FileExtendedTimes;
         // The flag word 0xD000 gives mtime the nibble 0xD. The single byte 0x12 that follows
         // becomes the top byte of the 24-bit remainder (0x120000), and the second rises from 58
         // to 59. The zero nibbles leave the other three times unset.
         e.faults.extraBytes = {0x00, 0xD0, 0x12};
       },
       [](const FileHeader& h) {
         EXPECT_EQ(h.mtime.second, 59);
         EXPECT_EQ(h.mtime.minute, 59);
         EXPECT_EQ(h.mtime.remainder, 0x120000);
         EXPECT_EQ(h.ctime.year, 0);
         EXPECT_EQ(h.atime.year, 0);
         EXPECT_EQ(h.arctime.year, 0);
       }},
      {"four extended times",
       [&](Entry& e) {
         e.name = "t";
         e.dosTime = dos;
         vekpack::ExtendedTimes t;
         // mtime keeps the DOS seconds 58 from dosTime. ctime's second goes from 4 to 5 through
         // its set third field, while arctime's false field keeps 6.
         t.mtime = {true, 0, false, 0x123456};
         t.ctime = {true, vekpack::makeDosTime(1999, 12, 31, 1, 2, 4), true, 0x10000};
         t.atime = {true, vekpack::makeDosTime(2010, 6, 1, 0, 0, 0), false, 0};
         t.arctime = {true, vekpack::makeDosTime(2011, 7, 2, 3, 4, 6), false, 0x3400};
         e.times = t;
       },
       [](const FileHeader& h) {
         EXPECT_EQ(h.mtime.second, 58);
         EXPECT_EQ(h.mtime.remainder, 0x123456);
         EXPECT_EQ(h.ctime.year, 1999);
         EXPECT_EQ(h.ctime.second, 5);
         EXPECT_EQ(h.ctime.remainder, 0x10000);
         EXPECT_EQ(h.atime.month, 6);
         EXPECT_EQ(h.atime.remainder, 0);
         EXPECT_EQ(h.arctime.second, 6);
         EXPECT_EQ(h.arctime.remainder, 0x3400);
       }},
      {"folder",
       [](Entry& e) {
         e.name = "dir";
         e.flags = FileDirectoryMask;
         e.attributes = 0x10;
       },
       [](const FileHeader& h) { EXPECT_TRUE(isDirectory(h)); }},
      {"old version with the folder attribute is a folder",
       [](Entry& e) {
         e.name = "old";
         // The folder attribute alone makes a folder only for old unpack versions: 15 qualifies
         // and 20 does not.
         e.unpackVersion = 15;
         e.attributes = 0x10;
       },
       [](const FileHeader& h) { EXPECT_TRUE(isDirectory(h)); }},
      {"version 20 with the folder attribute stays a file",
       [](Entry& e) {
         e.name = "new";
         e.unpackVersion = 20;
         e.attributes = 0x10;
       },
       [](const FileHeader& h) { EXPECT_FALSE(isDirectory(h)); }},
      {"unlisted host: file attributes",
       [](Entry& e) {
         // For hosts 6 and 7 the stored attributes are replaced: 0x20 for a file and 0x10 for a
         // folder. Host 3 keeps its raw value until normalizeAttributes.
         e.name = "f";
         e.hostOs = 6;
         e.attributes = 0x81A4;
       },
       [](const FileHeader& h) { EXPECT_EQ(h.attributes, 0x20u); }},
      {"unlisted host: folder attributes",
       [](Entry& e) {
         e.name = "d";
         e.hostOs = 7;
         e.attributes = 0x41ED;
         e.flags = FileDirectoryMask;
       },
       [](const FileHeader& h) { EXPECT_EQ(h.attributes, 0x10u); }},
      {"host 3 keeps its attributes until normalised",
       [](Entry& e) {
         e.name = "f";
         e.hostOs = 3;
         e.attributes = 0x81A4;
       },
       [](const FileHeader& h) { EXPECT_EQ(h.attributes, 0x81A4u); }},
      {"separators in the narrow form", [](Entry& e) { e.name = "dir/sub\\file"; },
       [](const FileHeader& h) { EXPECT_STREQ(h.name, "dir\\sub\\file"); }},
      {"separators in both forms",
       [](Entry& e) {
         e.name = "dir/sub/file";
         e.wideName = u"dir/sub/fil\u00e9";
         e.nameForm = vekpack::NameForm::Encoded;
       },
       [](const FileHeader& h) {
         EXPECT_STREQ(h.name, "dir\\sub\\file");
         EXPECT_EQ(std::u16string(h.wideName), u"dir\\sub\\fil\u00e9");
       }},
      {"UTF-8 name",
       [](Entry& e) {
         e.wideName = u"\u00e9t\u00e9";
         e.nameForm = vekpack::NameForm::Utf8;
       },
       [](const FileHeader& h) {
         // nameSize counts UTF-8 bytes: é takes two bytes, so "été" is 2 + 1 + 2 = 5.
         EXPECT_EQ(h.nameSize, 5);
         EXPECT_EQ(std::u16string(h.wideName), u"\u00e9t\u00e9");
         // é is 0xE9 in the ANSI code page and 0x82 in the OEM one.
         EXPECT_STREQ(h.name, "\x82t\x82");
         EXPECT_TRUE(h.flags & FileUnicodeName);
       }},
      {"encoded name with a corrected run",
       [](Entry& e) {
         // After "abc" and its zero come high byte 0x04 and flag byte 0xC0 (opcode 3). Then 0x81
         // gives a run of (0x81 & 0x7F) + 2 = 3 with correction 0x01: 'a' + 1 = 0x62 under high
         // byte 0x04 is U+0462.
         e.nameField = Bytes{'a', 'b', 'c', 0, 0x04, 0xC0, 0x81, 0x01};
         e.flags = FileUnicodeName;
       },
       [](const FileHeader& h) {
         EXPECT_STREQ(h.name, "abc");
         EXPECT_EQ(std::u16string(h.wideName), u"\u0462\u0463\u0464");
       }},
      {"Unicode flag whose decoding is empty is cleared",
       [](Entry& e) {
         // Only the high byte follows the zero, so the decoding yields nothing. The reader then
         // clears the Unicode flag and leaves wideName empty.
         e.nameField = Bytes{'a', 0, 0x00};
         e.flags = FileUnicodeName;
       },
       [](const FileHeader& h) {
         EXPECT_STREQ(h.name, "a");
         EXPECT_EQ(h.wideName[0], 0);
         EXPECT_FALSE(h.flags & FileUnicodeName);
       }},
      {"name longer than the narrow buffer is cut", [](Entry& e) { e.name = std::string(1500, 'n'); },
       [](const FileHeader& h) {
         // nameSize keeps the stored 1500, but the narrow buffer holds 1023 characters plus its
         // terminator.
         EXPECT_EQ(h.nameSize, 1500);
         EXPECT_EQ(std::strlen(h.name), 1023u);
       }},
      {"bytes after the decoded fields are covered by the CRC",
       [](Entry& e) {
         e.name = "x";
         e.faults.extraBytes = {1, 2, 3};
       },
       [](const FileHeader& h) { EXPECT_EQ(h.headerSize, 32 + 1 + 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Entry e;
    c.make(e);
    Archive a;
    openPlain(a, oneEntry(e));
    ASSERT_TRUE(a.isArchive(false));
    ASSERT_GT(a.readHeader(), 0u);
    ASSERT_EQ(a.currentType, FileBlock);
    c.check(a.fileHeader);
  }
  EXPECT_TRUE(hooks.errors.empty());
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ArchiveTest, WalksEveryBlockType) {
  ArchiveBuilder b;
  b.addComment("script");
  // A long block's data starts with a 4-byte little-endian size (3 here), followed by that many
  // payload bytes the walk must skip.
  b.addBlock(0x77, kLongBlock, {3, 0, 0, 0}, {9, 9, 9});  // unknown long block
  b.addBlock(OldCommentBlock, 0, {1, 2, 3, 4, 5, 6});
  b.addBlock(OldAuthBlock, 0, {1, 2});
  b.addBlock(OldAuthBlock2, kLongBlock, {2, 0, 0, 0}, {7, 7});
  b.addBlock(0x99, 0, {});  // unlisted type without data
  b.addFile("a.txt", bytesOf("12345678"));
  Entry acl;
  acl.name = "ACL";
  acl.data = bytesOf("sd");
  acl.subData = {0xAA, 0xBB};
  b.addSubBlock(acl);
  vekpack::EndOptions end;
  end.archiveDataCrc = 0x12345678;
  end.volumeNumber = 7;
  b.addEnd(end);
  Bytes bytes = b.toBytes();

  Archive a;
  openPlain(a, bytes);
  ASSERT_TRUE(a.isArchive(false));
  std::vector<int> types;
  // The first block starts after the 7-byte marker and the 13-byte main header. Each later one
  // must start where seekToNext said the previous one ended.
  uint64 expectedPos = 7 + 13;
  while (a.readHeader() > 0) {
    EXPECT_EQ(a.currentBlockPos, expectedPos);
    types.push_back(a.currentType);
    if (a.currentType == SubBlock && std::strcmp(a.subHeader.name, "ACL") == 0) {
      ASSERT_EQ(a.subHeader.subData.size(), 2u);
      EXPECT_EQ(a.subHeader.subData[0], 0xAA);
      EXPECT_EQ(a.subHeader.subData[1], 0xBB);
    }
    a.seekToNext();
    expectedPos = a.nextBlockPos;
  }
  EXPECT_EQ(types, (std::vector<int>{SubBlock, 0x77, OldCommentBlock, OldAuthBlock, OldAuthBlock2, 0x99, FileBlock,
                                     SubBlock, EndBlock}));
  EXPECT_EQ(a.endHeader.archiveDataCrc, 0x12345678u);
  EXPECT_EQ(a.endHeader.volumeNumber, 7);
  // After the end block, nextBlockPos equals the file size, so every block's size was accounted
  // for.
  EXPECT_EQ(expectedPos, bytes.size());
  EXPECT_TRUE(hooks.errors.empty());
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ArchiveTest, MainHeaderProperties) {
  ArchiveBuilder b;
  b.main.flags = MainVolume | MainSolid | MainNameNumbering;
  b.main.avPositionHigh = 0x1234;
  b.main.avPosition = 0x89ABCDEF;
  b.main.encryptVersion = 36;
  b.addEnd();
  Archive a;
  openPlain(a, b.toBytes());
  ASSERT_TRUE(a.isArchive(false));
  EXPECT_TRUE(a.isVolume);
  EXPECT_TRUE(a.isSolid);
  EXPECT_FALSE(a.hasComment);
  EXPECT_FALSE(a.headersEncrypted);
  // 14 here against 13 in the marker test: with encryptVersion set, the main header carries one
  // more byte.
  EXPECT_EQ(a.mainHeader.headerSize, 14);
  EXPECT_EQ(a.mainHeader.avPositionHigh, 0x1234);
  EXPECT_EQ(a.mainHeader.avPosition, 0x89ABCDEFu);
  EXPECT_EQ(a.mainHeader.encryptVersion, 36);
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ArchiveTest, RefusesNewerHeaderEncryptionWithAWarning) {
  ArchiveBuilder b;
  // Version 37 is refused with a warning exit code, without an error message.
  b.main.encryptVersion = 37;
  b.addEnd();
  Archive a;
  openPlain(a, b.toBytes());
  EXPECT_FALSE(a.isArchive(false));
  EXPECT_TRUE(hooks.errors.empty());
  EXPECT_EQ(exitCode(), Warning);
}

TEST_F(ArchiveTest, MainHeaderCrc) {
  ArchiveBuilder b;
  b.main.faults.badCrc = true;
  b.addFile("a", bytesOf("x")).addEnd();
  std::string path = writeFile(b.toBytes());

  // The comment reader refuses it; the message comes with each open.
  Archive strict;
  EXPECT_FALSE(strict.openArchive(path.c_str(), nullptr));
  EXPECT_FALSE(strict.isOpen());
  EXPECT_EQ(hooks.errors, (std::vector<std::string>{"The archive header is corrupt",
                                                    "The archive is either in unknown format or damaged"}));

  // Extraction allows it and reads on.
  hooks.errors.clear();
  Archive lenient;
  ASSERT_TRUE(lenient.open(path.c_str(), nullptr));
  ASSERT_TRUE(lenient.isArchive(true));
  EXPECT_EQ(hooks.errors, std::vector<std::string>{"The archive header is corrupt"});
  EXPECT_GT(lenient.searchBlock(FileBlock), 0u);
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ArchiveTest, NotAnArchive) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty file", {}},
      {"shorter than a marker", bytesOf("Vek!")},
      {"no marker", Bytes(1000, 'V')},
      {"marker and nothing else", Bytes(kArchiveMarker, kArchiveMarker + 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hooks.errors.clear();
    Archive a;
    std::string path = writeFile(c.bytes);
    EXPECT_FALSE(a.openArchive(path.c_str(), nullptr));
    EXPECT_EQ(hooks.errors, std::vector<std::string>{"The archive is either in unknown format or damaged"});
  }
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ArchiveTest, CheckArchiveEndsTheRunOnANonArchive) {
  std::string path = writeFile(bytesOf("plain text, no archive here"));
  // checkArchive(true) ends the process with Fatal on a non-archive, so it runs inside
  // EXPECT_EXIT.
  EXPECT_EXIT(
      {
        Archive a;
        a.open(path.c_str(), nullptr);
        a.checkArchive(true);
      },
      ::testing::ExitedWithCode(Fatal), "");
}

TEST_F(ArchiveTest, DamagedAndTruncatedArchives) {
  auto withFile = [](std::function<void(Entry&)> change) {
    Entry e;
    e.name = "a.txt";
    e.data = bytesOf("0123456789");
    change(e);
    ArchiveBuilder b;
    b.addFile(e).addEnd();
    return b.toBytes();
  };
  // `cut` drops n trailing bytes. The end block is 7 bytes, so cutting 7 removes exactly it
  // without an error, while 7 + 4 cuts into the 10 data bytes.
  auto cut = [](Bytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  auto bad = [](const char* name) { return std::string("The file \"") + name + "\" header is corrupt"; };
  const std::string unexpectedEnd = "Unexpected end of archive";

  ArchiveBuilder subCrc;
  Entry cmt;
  cmt.name = "CMT";
  cmt.faults.badCrc = true;
  subCrc.addSubBlock(cmt).addEnd();

  ArchiveBuilder shortHeader;
  HeaderFaults five;
  // A header size of 5 is below the 7-byte minimum of any header.
  five.headerSize = 5;
  shortHeader.addBlock(0x77, 0, {}, {}, five);

  ArchiveBuilder shortLong;
  // Two data bytes cannot hold the 4-byte size a long block needs.
  shortLong.addBlock(0x77, kLongBlock, {1, 2}).addEnd();

  ArchiveBuilder endTooShort;
  // The EndDataCrc flag asks for a data CRC that the empty data cannot supply.
  endTooShort.addBlock(EndBlock, EndDataCrc, {});

  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<int> types;
    std::vector<std::string> errors;
    int exitCode;
    bool broken;
  } cases[] = {
      {"intact", withFile([](Entry&) {}), {FileBlock, EndBlock}, {}, 0, false},
      {"ends without an end block", cut(withFile([](Entry&) {}), 7), {FileBlock}, {}, 0, false},
      {"cut inside the data", cut(withFile([](Entry&) {}), 7 + 4), {FileBlock}, {unexpectedEnd}, Warning, false},
      {"cut inside a header", cut(withFile([](Entry&) {}), 3), {FileBlock}, {unexpectedEnd}, Warning, false},
      {"file header CRC",
       withFile([](Entry& e) { e.faults.badCrc = true; }),
       {FileBlock, EndBlock},
       {bad("a.txt")},
       Warning,
       true},
      {"CRC over the decoded fields only",
       withFile([](Entry& e) {
         e.flags = FileCrcProcessedOnly;
         e.faults.extraBytes = {1, 2, 3};
         e.faults.crcCoversFirst = 32 + 5;
       }),
       {FileBlock, EndBlock},
       {},
       0,
       false},
      {"CRC over all bytes when the flag is clear",
       withFile([](Entry& e) {
         e.faults.extraBytes = {1, 2, 3};
         e.faults.crcCoversFirst = 32 + 5;
       }),
       {FileBlock, EndBlock},
       {bad("a.txt")},
       Warning,
       true},
      {"service header CRC", subCrc.toBytes(), {SubBlock, EndBlock}, {bad("CMT- ???")}, Warning, true},
      {"header size below 7", shortHeader.toBytes(), {}, {bad("???")}, Corrupt, true},
      {"file header shorter than its fields",
       withFile([](Entry& e) { e.faults.headerSize = 20; }),
       {},
       {bad("???")},
       Corrupt,
       true},
      {"name past the header", withFile([](Entry& e) { e.nameSize = 300; }), {}, {bad("???")}, Corrupt, true},
      {"long block without its size", shortLong.toBytes(), {}, {bad("???")}, Corrupt, true},
      {"end block shorter than its fields", endTooShort.toBytes(), {}, {bad("???")}, Corrupt, true},
      {"next block not after this one",
       withFile([](Entry& e) {
         e.highPackSize = 0xFFFFFFFF;
         // The 64-bit pack size is 2^64 - 45 and the header is 45 bytes. Start + 45 + pack size
         // wraps back to the header's own start, so the next block would not come after this one.
         e.packSize = static_cast<uint32>(0 - (32 + 8 + 5));  // header size with the 64-bit fields
       }),
       {},
       {bad("???")},
       Corrupt,
       true},
      {"data larger than a file can be",
       withFile([](Entry& e) { e.highPackSize = 0x7FFFFFF0; }),
       {FileBlock},
       {unexpectedEnd},
       Warning,
       false},
      {"next block beyond any file position",
       withFile([](Entry& e) { e.highPackSize = 0x80000000; }),
       {},
       {bad("???")},
       Corrupt,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errorHandler().resetErrors();
    hooks.errors.clear();
    Archive a;
    openPlain(a, c.bytes);
    ASSERT_TRUE(a.isArchive(false));
    // The comment scan of isArchive may have met the damage already.
    hooks.errors.clear();
    std::vector<int> types;
    while (a.readHeader() > 0) {
      types.push_back(a.currentType);
      a.seekToNext();
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(hooks.errors, c.errors);
    EXPECT_EQ(exitCode(), c.exitCode);
    EXPECT_EQ(a.brokenHeader, c.broken);
  }
}

TEST_F(ArchiveTest, SearchBlockStopsAtTheEndAndPollsEvery128Headers) {
  ArchiveBuilder b;
  // 300 unknown blocks and the file make 301 headers, so a poll every 128 happens twice (after
  // headers 128 and 256).
  for (int i = 0; i < 300; i++) b.addBlock(0x77, 0, {});
  b.addFile("a", bytesOf("x")).addEnd();
  Archive a;
  openPlain(a, b.toBytes());
  ASSERT_TRUE(a.isArchive(false));
  int64 start = a.tell();

  EXPECT_GT(a.searchBlock(FileBlock), 0u);
  EXPECT_STREQ(a.fileHeader.name, "a");
  EXPECT_EQ(hooks.pollCount, 2);  // after headers 128 and 256 of 301

  a.seekToNext();
  EXPECT_EQ(a.searchBlock(FileBlock), 0u);  // the end block ends the search
  EXPECT_EQ(a.currentType, EndBlock);

  // Seeking back to the first block after the main header restarts each search from the beginning.
  a.seek(start, fromStart);
  EXPECT_GT(a.searchBlock(EndBlock), 0u);
  EXPECT_EQ(a.currentType, EndBlock);

  a.seek(start, fromStart);
  EXPECT_EQ(a.searchSubBlock("CMT"), 0u);
  EXPECT_EQ(a.currentType, EndBlock);
}

// "CMTX", "cmt" and a file block named "CMT" are all skipped. Only the exact sub-block name
// matches, identified by its 5-byte data "found".
TEST_F(ArchiveTest, SearchSubBlockComparesNamesExactly) {
  ArchiveBuilder b;
  Entry e;
  e.name = "CMTX";
  b.addSubBlock(e);
  e.name = "cmt";
  b.addSubBlock(e);
  b.addFile("CMT", bytesOf("not a sub-block"));
  e.name = "CMT";
  e.data = bytesOf("found");
  b.addSubBlock(e).addEnd();
  Archive a;
  openPlain(a, b.toBytes());
  ASSERT_TRUE(a.isArchive(false));
  // The comment scan stops at the first file block.
  EXPECT_FALSE(a.hasComment);
  ASSERT_GT(a.searchSubBlock("CMT"), 0u);
  EXPECT_EQ(a.subHeader.fullPackSize, 5u);
}

TEST_F(ArchiveTest, NormalizeAttributesAndVolumeLabels) {
  struct Case {
    int hostOs;
    uint32 attributes;
    uint16 flags;
    uint32 normalized;
    bool label;
  } cases[] = {
      {0, 0x08, 0, 0x08, true},
      {2, 0x28, 0, 0x28, true},
      {2, 0x21, 0, 0x21, false},
      {3, 0x08, 0, 0x20, false},
      {3, 0x1FF, FileDirectoryMask, 0x10, false},
      {5, 0x81ED, 0x0060, 0x20, false},  // two of the three folder bits are not a folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostOs);
    FileHeader h;
    h.hostOs = static_cast<byte>(c.hostOs);
    h.attributes = c.attributes;
    h.flags = c.flags;
    EXPECT_EQ(isVolumeLabel(h), c.label);
    normalizeAttributes(h);
    EXPECT_EQ(h.attributes, c.normalized);
  }
}

TEST_F(ArchiveTest, SeparatorsKeepTrailBytesOfTwoByteCharacters) {
  // On a double-byte code page 0x81 is a lead byte: its trail byte may be
  // '/' or '\' and is part of the character, not a separator.
  bool leads[256] = {};
  // Marking 0x81 as a lead byte makes the byte after it a trail byte. So "\x81/" and "\x81\\" stay
  // as they are, while the lone '/' after 'b' becomes '\'.
  leads[0x81] = true;
  setLeadByteTable(leads, true);
  Entry e;
  e.name = "a\x81/b/c\x81\\d\\";
  Archive a;
  openPlain(a, oneEntry(e));
  ASSERT_TRUE(a.isArchive(false));
  ASSERT_GT(a.readHeader(), 0u);
  // The table is reset before the check so later tests see no lead bytes.
  setLeadByteTable(nullptr, false);
  EXPECT_STREQ(a.fileHeader.name, "a\x81/b\\c\x81\\d\\");
}
