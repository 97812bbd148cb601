// Archives whose headers are encrypted: the header password, wrong
// passwords, and the exception for end blocks.
#include <cstring>

#include "archive_fixture.h"
#include "extract/extract_options.h"
#include "extract/sub_data.h"
#include "vekpack/crypt_hook.h"

namespace {

// Encrypted headers, an encrypted comment and two encrypted entries.
Bytes encryptedArchive(const char* password, int encryptVersion) {
  // The builder encrypts headers and entries through this hook. Readers must be given the same
  // password string, or header CRCs fail after decryption.
  vekpack::PasswordCrypt crypt(password);
  ArchiveBuilder b;
  b.setCryptHook(&crypt);
  b.setHeaderEncryption(true);
  // The right-password test builds with both 0 and 36 here. The other tests use 36.
  b.main.encryptVersion = static_cast<byte>(encryptVersion);
  Entry cmt;
  cmt.name = "CMT";
  cmt.data = bytesOf("Silent=1");
  cmt.encrypt = true;
  b.addSubBlock(cmt);
  Entry e;
  e.name = "a.txt";
  e.data = bytesOf("first entry");
  e.encrypt = true;
  // The second entry reuses `e`, so it keeps `encrypt = true` and changes only its name, data and
  // unpack version.
  e.unpackVersion = 36;
  b.addFile(e);
  e.name = "b.txt";
  e.data = Bytes(1000, 'b');
  e.unpackVersion = 29;
  b.addFile(e).addEnd();
  return b.toBytes();
}

}  // namespace

TEST_F(ArchiveTest, EncryptedHeadersWithTheRightPassword) {
  for (int version : {0, 36}) {
    SCOPED_TRACE(version);
    ExtractOptions options;
    std::strcpy(options.password, "secret");
    Archive a(options.password);
    std::string path = writeFile(encryptedArchive("secret", version));
    ASSERT_TRUE(a.openArchive(path.c_str(), nullptr));
    EXPECT_TRUE(a.headersEncrypted);
    EXPECT_TRUE(a.hasComment);

    Array<byte> comment;
    ASSERT_TRUE(readComment(a, comment));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(comment.data()), comment.size()), "Silent=1");

    EntryReader reader("secret");
    std::vector<std::string> names;
    std::vector<Bytes> data;
    // readHeader returns a positive size while a header was read. Only file blocks have their data
    // read, so the CMT sub-block is skipped. seekToNext must run on every pass or the loop would
    // reread the same header.
    while (a.readHeader() > 0) {
      if (a.currentType == FileBlock) {
        names.push_back(a.fileHeader.name);
        Bytes got;
        EXPECT_TRUE(reader.read(a, got));
        data.push_back(got);
      }
      a.seekToNext();
    }
    // When readHeader stops, currentType still holds the type of the last header read, so the walk
    // ended on the end block and not on damage.
    EXPECT_EQ(a.currentType, EndBlock);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0], bytesOf("first entry"));
    EXPECT_EQ(data[1], Bytes(1000, 'b'));
  }
  EXPECT_TRUE(hooks.errors.empty());
  EXPECT_TRUE(hooks.passwordPrompts.empty());
  EXPECT_EQ(exitCode(), 0);
}

// This Archive has no password, so openArchive asks the hooks, passing the archive path.
TEST_F(ArchiveTest, HeaderPasswordIsAskedOnce) {
  std::string path = writeFile(encryptedArchive("secret", 36));
  hooks.password = "secret";
  Archive a;
  ASSERT_TRUE(a.openArchive(path.c_str(), nullptr));
  EXPECT_EQ(hooks.passwordPrompts, std::vector<std::string>{path});
  EXPECT_EQ(a.searchBlock(FileBlock) > 0, true);
  EXPECT_STREQ(a.fileHeader.name, "a.txt");
  EXPECT_EQ(hooks.passwordPrompts.size(), 1u);
}

// The wrong password decrypts the header into garbage, so its CRC check fails. isArchive then
// closes the archive, marks the header broken and sets the Corrupt exit code, with the password
// hint in the message.
TEST_F(ArchiveTest, WrongHeaderPasswordClosesTheArchive) {
  std::string path = writeFile(encryptedArchive("secret", 36));
  ExtractOptions options;
  std::strcpy(options.password, "wrong");
  Archive a(options.password);
  ASSERT_TRUE(a.open(path.c_str(), nullptr));
  a.isArchive(true);
  EXPECT_FALSE(a.isOpen());
  EXPECT_TRUE(a.brokenHeader);
  EXPECT_EQ(hooks.errors, std::vector<std::string>{"CRC failed in the encrypted file " + path + " (wrong password ?)"});
  EXPECT_EQ(exitCode(), Corrupt);
  Array<byte> comment;
  EXPECT_FALSE(readComment(a, comment));
}

// A nullopt answer cancels the prompt. The process then exits with UserBreak, so the open runs
// inside EXPECT_EXIT's child process.
TEST_F(ArchiveTest, CancelledHeaderPasswordEndsTheRun) {
  std::string path = writeFile(encryptedArchive("secret", 36));
  hooks.passwordAnswers.push_back(std::nullopt);
  EXPECT_EXIT(
      {
        Archive a;
        a.openArchive(path.c_str(), nullptr);
      },
      ::testing::ExitedWithCode(UserBreak), "");
}

TEST_F(ArchiveTest, EncryptedEndBlockCrcException) {
  // An end block with flag 0x0004 and a wrong CRC is accepted when the seven
  // bytes before the reader's position are zero. The header is made two
  // blocks long so that the second ciphertext block can be chosen freely.
  const char* password = "pw";
  auto build = [&](uint16 flags, byte tail) {
    vekpack::PasswordCrypt crypt(password);
    ArchiveBuilder b;
    b.setCryptHook(&crypt);
    b.setHeaderEncryption(true);
    b.main.encryptVersion = 36;
    b.addFile("a", bytesOf("x"));
    b.begin();
    byte salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Seven header bytes: a CRC of 0x1234 that does not match, the end type, the flags low byte
    // first, and a header size of 23. Size 23 is more than one 16-byte block, so reading it takes
    // the second ciphertext block.
    Bytes first = {0x12, 0x34, EndBlock, static_cast<byte>(flags), static_cast<byte>(flags >> 8), 23, 0};
    first.resize(16, 0);
    crypt.encrypt(first, salt, true);
    Bytes block(salt, salt + 8);
    block.insert(block.end(), first.begin(), first.end());
    // This block is stored as raw ciphertext. After the header is read, the reader stands just
    // past it, so its last seven bytes (six zeros and `tail`) are the ones the exception inspects.
    Bytes second = {9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, tail};
    block.insert(block.end(), second.begin(), second.end());
    b.addRaw(block);
    return b.toBytes();
  };
  struct Case {
    uint16 flags;
    byte tail;
    bool accepted;
  } cases[] = {{EndCrcException, 0, true}, {EndCrcException, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << int(c.tail));
    // Errors are reset for each case, so exitCode() reflects only the case being run.
    errorHandler().resetErrors();
    hooks.errors.clear();
    ExtractOptions options;
    std::strcpy(options.password, password);
    Archive a(options.password);
    openPlain(a, build(c.flags, c.tail));
    ASSERT_TRUE(a.isArchive(false));
    // The search skips to file "a"; seekToNext then jumps over its one data byte to the raw end
    // block.
    ASSERT_GT(a.searchBlock(FileBlock), 0u);
    a.seekToNext();
    EXPECT_EQ(a.readHeader() > 0, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(a.currentType, EndBlock);
      EXPECT_TRUE(hooks.errors.empty());
    } else {
      EXPECT_EQ(exitCode(), Corrupt);
      EXPECT_FALSE(a.isOpen());
    }
  }
}
