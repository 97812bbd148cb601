// Archive comments and the data of service sub-blocks.
#include <cstring>
#include <functional>

#include "archive_fixture.h"
#include "extract/sub_data.h"
#include "vekpack/compress_hook.h"

namespace {

// Takes the length from the array's size rather than a terminating zero, so embedded zero bytes
// and bytes above 0x7F reach the compared string unchanged.
std::string textOf(const Array<byte>& a) { return std::string(reinterpret_cast<const char*>(a.data()), a.size()); }

Bytes utf16(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<byte>(c));
    out.push_back(static_cast<byte>(c >> 8));
  }
  return out;
}

}  // namespace

// Each case builds an archive, reads its comment and checks four things: whether a comment is
// found, its text, the exit code, and that readComment leaves the archive's file position where it
// was.
TEST_F(ArchiveTest, Comments) {
  std::string longText;
  for (int i = 0; i < 200; i++)
    longText += "Shortcut=D, \"setup.exe\", \"Programs\", \"Title\", \"Name " + std::to_string(i) + "\"\r\n";
  // The archive holds a sub-block named "CMT", shaped by `change`, then one file "a" and the end
  // block.
  auto withComment = [](std::function<void(Entry&)> change) {
    Entry e;
    e.name = "CMT";
    change(e);
    ArchiveBuilder b;
    b.addSubBlock(e).addFile("a", bytesOf("x")).addEnd();
    return b.toBytes();
  };
  ArchiveBuilder oldStyle;
  oldStyle.main.flags = MainOldComment;
  // The old form: a 13-byte comment header of type 0x75, then the text.
  oldStyle.main.oldComment = {0, 0, OldCommentBlock, 0, 0, 13, 0, 5, 0, 29, 0x30, 0, 0, 'h', 'e', 'l', 'l', 'o'};
  oldStyle.addFile("a", bytesOf("x")).addEnd();
  ArchiveBuilder afterFile;
  afterFile.addFile("a", bytesOf("x")).addComment("late").addEnd();

  struct Case {
    const char* what;
    Bytes archive;
    bool found;
    std::string text;
    int exitCode;
  } cases[] = {
      {"narrow, byte for byte", withComment([](Entry& e) { e.data = bytesOf("abc\xE9"); }), true, "abc\xE9", 0},
      {"UTF-16 to the ANSI code page", withComment([](Entry& e) {
         e.data = utf16(u"Path=C:\\\u00e9");
         e.attributes = kSubFlagUnicode;
       }),
       true, "Path=C:\\\xE9", 0},
      {"UTF-16 of 7 bytes is 3 units", withComment([](Entry& e) {
         // The seventh byte is half a unit, so only the three whole units 'a', 'b' and 'c' are
         // expected.
         e.data = {'a', 0, 'b', 0, 'c', 0, 'd'};
         e.attributes = kSubFlagUnicode;
       }),
       true, "abc", 0},
      {"compressed", withComment([&](Entry& e) {
         // The archive carries the packed bytes under method 0x33, and the expected text is the
         // data before packing.
         e.data = bytesOf(longText);
         e.packed = vekpack::CompressHook(3).pack(e.data, false);
         e.method = 0x33;
       }),
       true, longText, 0},
      {"compressed UTF-16", withComment([&](Entry& e) {
         // Each character followed by a zero byte is its UTF-16 unit, so converting back to narrow
         // text must give longText again.
         for (char c : longText) {
           e.data.push_back(static_cast<byte>(c));
           e.data.push_back(0);
         }
         e.packed = vekpack::CompressHook(5).pack(e.data, false);
         e.method = 0x35;
         e.attributes = kSubFlagUnicode;
       }),
       true, longText, 0},
      {"empty data", withComment([](Entry& e) { e.data = {}; }), false, "", 0},
      {"data CRC wrong", withComment([](Entry& e) {
         e.data = bytesOf("abc");
         e.fileCrc = 1;
       }),
       false, "", Corrupt},
      {"header CRC wrong", withComment([](Entry& e) {
         e.data = bytesOf("abc");
         e.faults.badCrc = true;
       }),
       false, "", Warning},
      {"unknown method", withComment([](Entry& e) {
         e.data = bytesOf("abc");
         e.method = 0x36;
       }),
       false, "", 0},
      {"unknown version", withComment([](Entry& e) {
         e.data = bytesOf("abc");
         e.unpackVersion = 37;
       }),
       false, "", 0},
      {"encrypted, headers plain", withComment([](Entry& e) {
         e.data = bytesOf("0123456789abcdef");
         e.flags = FileEncrypted;
       }),
       false, "", 0},
      // A size claim is not taken on trust: memory follows the data.
      {"stored, claiming 0xFFFFFFF0 bytes", withComment([](Entry& e) {
         e.data = bytesOf("abc");
         e.unpackedSize = 0xFFFFFFF0u;
       }),
       true, "abc", 0},
      {"compressed, claiming 0xFFFFFFF0 bytes", withComment([&](Entry& e) {
         e.data = bytesOf(longText);
         e.packed = vekpack::CompressHook(3).pack(e.data, false);
         e.method = 0x33;
         e.unpackedSize = 0xFFFFFFF0u;
       }),
       true, longText, 0},
      {"old style inside the main header", oldStyle.toBytes(), false, "", 0},
      {"after the first file", afterFile.toBytes(), false, "", 0},
  };
  // The error state is reset per case, so each case's exit code reflects only its own archive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errorHandler().resetErrors();
    Archive a;
    std::string path = writeFile(c.archive);
    ASSERT_TRUE(a.openArchive(path.c_str(), nullptr));
    // Recorded before reading so that the check at the end of the loop can confirm readComment
    // restored the position, including on the failing cases.
    int64 before = a.tell();
    Array<byte> comment;
    EXPECT_EQ(readComment(a, comment), c.found);
    if (c.found) {
      EXPECT_EQ(textOf(comment), c.text);
    }
    // This catches the cases that claim 0xFFFFFFF0 bytes: a reader that reserved the claimed size
    // instead of following the data would exceed 1 MiB here.
    EXPECT_LT(comment.capacity(), size_t(1) << 20);
    EXPECT_EQ(exitCode(), c.exitCode);
    EXPECT_EQ(a.tell(), before);
  }
  // No case asks for a password, not even the encrypted one, whose comment is simply reported as
  // not found.
  EXPECT_TRUE(hooks.passwordPrompts.empty());
}

TEST_F(ArchiveTest, CommentAfterAModule) {
  ArchiveBuilder b;
  // 0x18A00 zero bytes come before the archive; openArchive must skip them and report their length
  // as sfxSize.
  b.main.prefix.assign(0x18A00, 0);
  b.addComment("Silent=1").addFile("a", bytesOf("x")).addEnd();
  Archive a;
  std::string path = writeFile(b.toBytes());
  ASSERT_TRUE(a.openArchive(path.c_str(), nullptr));
  EXPECT_EQ(a.sfxSize, 0x18A00u);
  Array<byte> comment;
  ASSERT_TRUE(readComment(a, comment));
  EXPECT_EQ(textOf(comment), "Silent=1");
  // Reading the comment must not disturb the later search, which still finds file "a" after it.
  ASSERT_GT(a.searchBlock(FileBlock), 0u);
  EXPECT_STREQ(a.fileHeader.name, "a");
}

TEST_F(ArchiveTest, SubBlockDataIntoAFile) {
  Bytes data;
  // The byte values repeat every 256 entries, so a block that is misplaced, dropped or doubled
  // changes the comparison at the end.
  for (int i = 0; i < 200000; i++) data.push_back(static_cast<byte>(i * 7));
  Entry stm;
  stm.name = "STM";
  stm.data = data;
  // ":stream" has seven units, hence the 14 bytes checked below.
  stm.subData = utf16(u":stream");
  ArchiveBuilder b;
  b.addFile("host", bytesOf("x")).addSubBlock(stm).addEnd();
  Archive a;
  openPlain(a, b.toBytes());
  ASSERT_TRUE(a.isArchive(false));
  ASSERT_GT(a.searchSubBlock("STM"), 0u);
  EXPECT_EQ(a.subHeader.subData.size(), 14u);

  std::string outPath = (dir / "out.bin").string();
  {
    File out;
    ASSERT_TRUE(out.create(outPath.c_str(), nullptr));
    ASSERT_TRUE(readSubData(a, nullptr, &out));
    out.close();
  }
  std::ifstream in(outPath, std::ios::binary);
  Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, data);
  EXPECT_EQ(exitCode(), 0);
}
