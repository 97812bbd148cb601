// The extraction driver end to end in-process: archives from the vekpack
// builder, extracted with the shell's settings into a scratch folder, with
// the recording hooks standing in for the user.
#include "crypt/decryptor.h"
#include "extract_fixture.h"
#include "os/os_extract.h"
#include "vekpack/crypt/encryptor.h"

using vekpack::ArchiveBuilder;
using vekpack::bytesOf;
using vekpack::Entry;
using vekpack::makeDosTime;
using Tree = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

namespace {

// Builds an entry with the given name and content and every other field at Entry's defaults; cases
// change single fields afterwards to make one header unusual.
Entry fileEntry(const std::string& name, const std::string& data) {
  Entry e;
  e.name = name;
  e.data = bytesOf(data);
  return e;
}

// Same as fileEntry but with attributes set to 0; the tests use it for the data handed to
// addSubBlock.
Entry subBlock(const std::string& name, const std::string& data) {
  Entry e = fileEntry(name, data);
  e.attributes = 0;
  return e;
}

// Read-only is judged only by the owner write bit, which is how the stored attributes show up on
// both platforms.
bool isReadOnly(const fs::path& p) { return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none; }

// Encrypts entries for the builder with the module's own key derivation.
class TestCrypt : public vekpack::CryptHook {
 public:
  explicit TestCrypt(std::string pw) : password(std::move(pw)) {}
  // The same eight salt bytes on every call, so an archive built twice comes out byte for byte the
  // same.
  void newSalt(byte salt[8]) override {
    for (int i = 0; i < 8; i++) salt[i] = byte(0x40 + i);
  }
  // keepInput selects derivation 36, otherwise 29; the buffer is grown to
  // Encryptor::paddedSize(length) first so the encrypted output, which can be longer than the
  // plain length, fits in place.
  void encrypt(vekpack::Bytes& bytes, const byte* salt, bool keepInput) override {
    Encryptor enc;
    enc.setKey(password.c_str(), salt, keepInput ? 36 : 29);
    size_t length = bytes.size();
    bytes.resize(Encryptor::paddedSize(length));
    enc.encrypt(bytes.data(), length);
  }

 private:
  std::string password;
};

}  // namespace

TEST_F(ExtractTest, FolderAndFileGetContentTimesAndAttributes) {
  ArchiveBuilder b;
  // The seconds given are even, which DOS times can hold exactly; odd ones would not compare equal
  // after extraction.
  b.addFolder("docs", makeDosTime(2019, 5, 6, 7, 8, 10));
  b.addFile("docs\\a.txt", bytesOf("hello"), makeDosTime(2021, 3, 4, 5, 6, 8), 0x21);
  b.addFolder("empty", makeDosTime(2018, 1, 2, 3, 4, 6));
  b.addEnd();

  EXPECT_EQ(0, extract(b));
  EXPECT_EQ(tree(out), (Tree{{"docs", "/"}, {"docs/a.txt", "hello"}, {"empty", "/"}}));
  // Reports carry the stored backslash names, while tree() gives '/' paths.
  EXPECT_EQ(reported(), (Lines{"docs", "docs\\a.txt", "empty"}));
  EXPECT_TRUE(hooks.errors.empty());
  EXPECT_EQ(modificationTime(out / "docs" / "a.txt"), localTime(2021, 3, 4, 5, 6, 8));
  EXPECT_EQ(modificationTime(out / "empty"), localTime(2018, 1, 2, 3, 4, 6));
  // The stored attribute value leaves the file without owner write permission, but the folder
  // holding it keeps it.
  EXPECT_TRUE(isReadOnly(out / "docs" / "a.txt"));
  EXPECT_FALSE(isReadOnly(out / "docs"));
}

// One archive per case; what is left in the output folder, the exit code,
// the error lines and the entry reports.
struct DriverCase {
  // Used as the test name and as the printed parameter.
  const char* what;
  // Adds the entries; the test appends the end block itself.
  std::function<void(ArchiveBuilder&)> build;
  Tree expected;
  int exitCode;
  Lines errors;
  Lines reports;
  // Given to the driver through the options; the builder always encrypts with "secret".
  const char* password = "";
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.what; }

class DriverCases : public ExtractTest, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverCases, Outcome) {
  const DriverCase& c = GetParam();
  ArchiveBuilder b;
  TestCrypt crypt("secret");
  b.setCryptHook(&crypt);
  c.build(b);
  b.addEnd();
  // The password is copied into the options before the run, so the prompt hook is not what
  // supplies it here.
  int code = extract(b, [&](ExtractOptions& o) { strcpy(o.password, c.password); });
  EXPECT_EQ(c.exitCode, code);
  EXPECT_EQ(c.expected, tree(out));
  EXPECT_EQ(c.errors, hooks.errors);
  EXPECT_EQ(c.reports, reported());
}

const DriverCase kDriverCases[] = {
    {"CrcFailureLeavesNoFile",
     [](ArchiveBuilder& b) {
       Entry e = fileEntry("bad.txt", "some data");
       // The stored CRC no longer matches the data: the damaged file is removed, the next entry
       // still extracts, and the exit code is 3.
       e.fileCrc = 0x12345678;
       b.addFile(e);
       b.addFile("good.txt", bytesOf("ok"));
     },
     {{"good.txt", "ok"}},
     3,
     {"CRC failed in bad.txt"},
     {"bad.txt", "good.txt"}},
    {"WrongPasswordNamesTheEncryptedEntry",
     [](ArchiveBuilder& b) {
       Entry e = fileEntry("secret.txt", "classified");
       // "guess" against "secret": decryption goes ahead and only the CRC check shows the
       // mismatch, so the error line is the encrypted-file CRC message.
       e.encrypt = true;
       b.addFile(e);
     },
     {},
     3,
     {"CRC failed in the encrypted file secret.txt (wrong password ?)"},
     {"secret.txt"},
     "guess"},
    {"RightPasswordDecrypts",
     [](ArchiveBuilder& b) {
       Entry e = fileEntry("secret.txt", "classified, and longer than one block of the cipher");
       e.encrypt = true;
       // Version 36 makes TestCrypt use the other key derivation, and the text spans more than one
       // cipher block.
       e.unpackVersion = 36;
       b.addFile(e);
     },
     {{"secret.txt", "classified, and longer than one block of the cipher"}},
     0,
     {},
     {"secret.txt"},
     "secret"},
    {"UnknownMethodThenGoodEntry",
     [](ArchiveBuilder& b) {
       Entry e = fileEntry("old.bin", "xxxxxxxx");
       // The driver has no decoder for this method: it reports "Unknown method", ends with exit
       // code 1 and still extracts the following entry.
       e.method = 0x33;
       e.unpackVersion = 20;
       b.addFile(e);
       b.addFile("good.txt", bytesOf("fine"));
     },
     {{"good.txt", "fine"}},
     1,
     {"Unknown method in old.bin"},
     {"old.bin", "good.txt"}},
    {"StoredEntryOfAnyVersionIsExtracted",
     [](ArchiveBuilder& b) {
       Entry e = fileEntry("v20.txt", "stored");
       // Stored data is written even though the entry claims an old unpack version.
       e.unpackVersion = 20;
       b.addFile(e);
     },
     {{"v20.txt", "stored"}},
     0,
     {},
     {"v20.txt"}},
    {"OldFileVersionIsNeverWritten",
     [](ArchiveBuilder& b) {
       Entry e = fileEntry("doc.txt", "version 1");
       // An entry flagged as an old version is skipped silently: not written and not reported.
       e.flags = FileOldVersion;
       b.addFile(e);
       b.addFile("keep.txt", bytesOf("k"));
     },
     {{"keep.txt", "k"}},
     0,
     {},
     {"keep.txt"}},
    {"VolumeLabelProducesNothing",
     [](ArchiveBuilder& b) {
       Entry e = fileEntry("LABEL", "");
       // With host 0 and these attributes the entry counts as a volume label and yields neither a
       // file nor a report.
       e.attributes = 0x08;
       e.hostOs = 0;
       b.addFile(e);
       b.addFile("a.txt", bytesOf("a"));
     },
     {{"a.txt", "a"}},
     0,
     {},
     {"a.txt"}},
    {"ReservedNamesAreNotSelected",
     [](ArchiveBuilder& b) {
       // The reserved prefix matches regardless of case and inside subfolders; "sub" exists only
       // because keep.txt needs it.
       b.addFile("sub\\__VEK_temp.dat", bytesOf("t"));
       b.addFile("__vek_x", bytesOf("t"));
       b.addFile("sub\\keep.txt", bytesOf("k"));
     },
     {{"sub", "/"}, {"sub/keep.txt", "k"}},
     0,
     {},
     {"sub\\keep.txt"}},
    {"EverythingSkippedGivesWarning", [](ArchiveBuilder& b) { b.addFile("__vek_only", bytesOf("t")); }, {}, 1, {}, {}},
    {"AuthenticitySubBlockEndsAtNextFile",
     [](ArchiveBuilder& b) {
       b.addFile("a.txt", bytesOf("a"));
       // An AV sub block ends the archive, so b.txt is never reached, yet the exit code stays 0.
       b.addSubBlock(subBlock("AV", "signature"));
       b.addFile("b.txt", bytesOf("b"));
     },
     {{"a.txt", "a"}},
     0,
     {},
     {"a.txt"}},
    {"OldAuthenticityBlockEndsAtNextFile",
     [](ArchiveBuilder& b) {
       b.addFile("a.txt", bytesOf("a"));
       // The old-style authenticity block stops extraction just as the AV sub block does.
       b.addBlock(OldAuthBlock, 0, bytesOf("xxxxxx"));
       b.addFile("b.txt", bytesOf("b"));
     },
     {{"a.txt", "a"}},
     0,
     {},
     {"a.txt"}},
    {"UnknownSubBlocksAndBlocksAreSteppedOver",
     [](ArchiveBuilder& b) {
       b.addFile("a.txt", bytesOf("a"));
       // An RR sub block and a block of unknown type 0x77 are passed over, and b.txt after them is
       // extracted.
       b.addSubBlock(subBlock("RR", "recovery data"));
       b.addBlock(0x77, 0, bytesOf("zz"));
       b.addFile("b.txt", bytesOf("b"));
     },
     {{"a.txt", "a"}, {"b.txt", "b"}},
     0,
     {},
     {"a.txt", "b.txt"}},
    {"PartContinuedFromEarlierVolumeIsNotExtracted",
     [](ArchiveBuilder& b) {
       Entry e = fileEntry("tail.bin", "rest of it");
       // A part continued from an earlier volume is reported but not written, and the run ends
       // with exit code 1.
       e.flags = FileContinuedBefore;
       b.addFile(e);
     },
     {},
     1,
     {},
     {"tail.bin"}},
    {"SolidArchiveSkipsUnwantedEntriesByDecoding",
     [](ArchiveBuilder& b) {
       // In a solid stream an unwanted entry must still be decoded to keep later data in step,
       // which shows up as a "Skipping" report.
       b.solid = true;
       b.addFile("__vek_setup", bytesOf("s"));
       b.addFile("a.txt", bytesOf("a"));
     },
     {{"a.txt", "a"}},
     0,
     {},
     {"Skipping __vek_setup", "a.txt"}},
    {"ClaimedSizeLargerThanDataLeavesNoTail",
     [](ArchiveBuilder& b) {
       Entry e = fileEntry("short.txt", "abc");
       // A header claiming 5000 bytes over 3 bytes of data gives a 3-byte file and exit code 0.
       e.unpackedSize = 5000;
       b.addFile(e);
     },
     {{"short.txt", "abc"}},
     0,
     {},
     {"short.txt"}},
};

// Each instance is named after its case's what field.
INSTANTIATE_TEST_SUITE_P(Table, DriverCases, ::testing::ValuesIn(kDriverCases),
                         [](const auto& test) { return std::string(test.param.what); });

// Hostile stored names, in every name encoding, end up inside the output
// folder at their safe relative path; nothing appears outside it.
struct HostileName {
  std::string stored;
  // The one path expected to appear under the output folder.
  std::string expected;  // relative to the output folder, '/' separated
};

void PrintTo(const HostileName& n, std::ostream* os) { *os << n.stored; }

class HostileNames : public ExtractTest,
                     public ::testing::WithParamInterface<std::tuple<HostileName, vekpack::NameForm>> {};

TEST_P(HostileNames, StayInsideDestination) {
  const auto& [name, form] = GetParam();
  Entry e = fileEntry(name.stored, "payload");
  e.nameForm = form;
  // For the wide forms the narrow name is harmless, so only the hostile wide name can reach the
  // file system.
  if (form != vekpack::NameForm::Narrow) {
    e.name = "harmless.txt";  // the wide form is the one used for the file system
    e.wideName = std::u16string(name.stored.begin(), name.stored.end());
  }
  ArchiveBuilder b;
  b.addFile(e);
  b.addEnd();
  std::string archive = writeArchive(b.toBytes());
  fs::path tmp = fs::temp_directory_path();
  // Snapshot taken before the run so that only paths created by the extraction remain in the diff.
  Tree before = tree(scratch);

  extract(archive);

  Tree after = tree(scratch);
  for (auto& [path, content] : before) after.erase(path);
  // Exactly one new path, the file at its expected place: no folder and nothing outside out/ was
  // created.
  EXPECT_EQ(after, (Tree{{"out/" + name.expected, "payload"}}));
  std::string leaf = fs::path(name.expected).filename().string();
  // The bare leaf must not turn up in the temp folder or the scratch root, the places a ".." or
  // root escape would reach.
  EXPECT_FALSE(fs::exists(tmp / leaf));
  EXPECT_FALSE(fs::exists(scratch / leaf));
}

const HostileName kHostileNames[] = {
    {"..\\..\\evil1.txt", "evil1.txt"},
    {"C:\\evil2.txt", "evil2.txt"},
    {"\\\\server\\share\\evil3.txt", "evil3.txt"},
    {"\\evil4.txt", "evil4.txt"},
    {"/evil5.txt", "evil5.txt"},
    {"a\\..\\..\\evil6.txt", "evil6.txt"},
    {"../..\\evil7.txt", "evil7.txt"},
    {"sub/../../evil8.txt", "evil8.txt"},
    {"C:..\\evil9.txt", "evil9.txt"},
    {".\\.\\evil10.txt", "evil10.txt"},
};

// Each hostile name is tried in all three name encodings, giving 30 instances.
INSTANTIATE_TEST_SUITE_P(Table, HostileNames,
                         ::testing::Combine(::testing::ValuesIn(kHostileNames),
                                            ::testing::Values(vekpack::NameForm::Narrow, vekpack::NameForm::Encoded,
                                                              vekpack::NameForm::Utf8)));

// A part that acts as ".." followed by an absolute path: once that part is
// dropped, the separator, drive or share prefix it exposes must go as well.
// The absolute path is a folder of the scratch area beside the output
// folder, so that an escape shows in the tree and harms nothing.
TEST_F(ExtractTest, DotsPartBeforeAnAbsolutePathStaysInside) {
  // Backslashes throughout, because archive names use backslash separators.
  std::string abs = (scratch / "outside").string();
  for (char& c : abs) {
    if (c == '/') c = '\\';
  }
  // Outside Windows the scratch path has no drive, so "Z:" is used to give the names one all the
  // same.
  std::string drive = abs.size() > 1 && abs[1] == ':' ? abs.substr(0, 2) : "Z:";
  std::string rooted = abs.size() > 1 && abs[1] == ':' ? abs.substr(2) : abs;  // "\..."
  const std::string prefixes[] = {
      "a\\...\\",          // "a\...\\tmp\..."
      ".. \\",             // ".. \\tmp\..."
      "x\\. .\\",          // with a doubled separator: a share prefix after the part
      "a\\...\\" + drive,  // "a\...\Z:\tmp\..."
      "a\\...\\" + drive + "\\...\\",
  };
  const vekpack::NameForm forms[] = {vekpack::NameForm::Narrow, vekpack::NameForm::Encoded, vekpack::NameForm::Utf8};
  int n = 0;
  for (const std::string& prefix : prefixes) {
    for (vekpack::NameForm form : forms) {
      // A fresh leaf per run, so a file left over from an earlier iteration cannot be taken for
      // this one.
      std::string leaf = "f" + std::to_string(n++) + ".txt";
      // After the "x\. .\" prefix an extra backslash is added, producing the doubled separator
      // that reads as a share prefix.
      std::string stored = prefix + (prefix.ends_with("x\\. .\\") ? "\\" : "") + rooted + "\\" + leaf;
      SCOPED_TRACE(stored + " form " + std::to_string(int(form)));
      Entry e = fileEntry(stored, "payload");
      e.nameForm = form;
      if (form != vekpack::NameForm::Narrow) {
        e.name = "harmless.txt";
        e.wideName = std::u16string(stored.begin(), stored.end());
      }
      ArchiveBuilder b;
      b.addFile(e);
      b.addEnd();
      std::string archive = writeArchive(b.toBytes());
      Tree before = tree(scratch);

      EXPECT_EQ(extract(archive), 0);

      Tree after = tree(scratch);
      for (auto& [path, content] : before) after.erase(path);
      // Only files are counted; folders may be created inside out/ for the parts that are kept.
      std::vector<std::string> written;
      for (auto& [path, content] : after) {
        if (content != "/") written.push_back(path);
      }
      ASSERT_EQ(written.size(), 1u);
      EXPECT_TRUE(written[0].starts_with("out/")) << written[0];
      EXPECT_TRUE(written[0].ends_with("/" + leaf)) << written[0];
      // "outside" shares the scratch folder with out/, so any escape would create it.
      EXPECT_FALSE(fs::exists(scratch / "outside")) << "written outside the destination";
    }
  }
}

TEST_F(ExtractTest, PasswordIsAskedOnceAndServesLaterEntries) {
  TestCrypt crypt("pw");
  ArchiveBuilder b;
  b.setCryptHook(&crypt);
  for (const char* name : {"one.txt", "two.txt"}) {
    Entry e = fileEntry(name, name);
    e.encrypt = true;
    b.addFile(e);
  }
  b.addEnd();
  hooks.password = "pw";
  EXPECT_EQ(0, extract(b));
  // Only the first encrypted entry names itself in a prompt; two.txt reuses the answer.
  EXPECT_EQ(hooks.passwordPrompts, (Lines{"one.txt"}));
  EXPECT_EQ(tree(out), (Tree{{"one.txt", "one.txt"}, {"two.txt", "two.txt"}}));
}

TEST_F(ExtractTest, CancelledPasswordPromptEndsTheArchiveWithItsLine) {
  TestCrypt crypt("pw");
  ArchiveBuilder b;
  b.setCryptHook(&crypt);
  Entry e = fileEntry("one.txt", "1");
  e.encrypt = true;
  b.addFile(e);
  b.addFile("two.txt", bytesOf("2"));
  b.addEnd();
  // std::nullopt answers the prompt as a cancel.
  hooks.passwordAnswers = {std::nullopt};
  // The cancel gives exit code 1, and two.txt, although not encrypted, is never reached.
  EXPECT_EQ(1, extract(b));
  // Written although the break is already requested.
  EXPECT_EQ(hooks.errors, (Lines{"Wrong password for one.txt"}));
  // The line also counts as an error.
  EXPECT_EQ(hooks.countedErrors, 1);
  EXPECT_TRUE(tree(out).empty());
}

// Security data applies only to the entry it follows, and only when that
// entry was extracted. A descriptor whose data fails its CRC makes the
// difference visible where descriptors are applied at all.
TEST_F(ExtractTest, SecurityDataAfterFailedEntryIsIgnored) {
  auto build = [](bool firstFails) {
    ArchiveBuilder b;
    Entry e = fileEntry("a.txt", "a");
    if (firstFails) {
      e.method = 0x33;
      e.unpackVersion = 20;
    }
    b.addFile(e);
    Entry acl = subBlock("ACL", "not a descriptor");
    // A CRC of 1 does not match the sub block's data, so applying it fails visibly.
    acl.fileCrc = 1;
    b.addSubBlock(acl);
    b.addEnd();
    return b.toBytes();
  };
  bool applied = os::ntfsMetadataSupported();
  // The failed entry gives exit code 1, and its ACL block is ignored rather than adding an error.
  EXPECT_EQ(1, extract(writeArchive(build(true), "failed.vek")));
  // After a good entry the descriptor is applied and fails with exit code 3, but only where NTFS
  // metadata is supported; elsewhere the run gives 0.
  EXPECT_EQ(applied ? 3 : 0, extract(writeArchive(build(false), "good.vek")));
}

// A stream name that would lead out of its host file is refused.
TEST_F(ExtractTest, HostileStreamNamesAreRefused) {
  if (!os::ntfsMetadataSupported()) GTEST_SKIP() << "no alternate data streams here";
  // A parent path after the colon, a rooted path, a name with no colon, and an empty name with a
  // type suffix.
  for (std::u16string stream : {u":..\\..\\evil.txt", u"\\..\\evil.txt", u"x", u"::$DATA"}) {
    ArchiveBuilder b;
    b.addFile("host.txt", bytesOf("h"));
    Entry s = subBlock("STM", "stream data");
    // The stream name is stored as UTF-16 little endian, low byte first.
    for (char16_t c : stream) {
      s.subData.push_back(byte(c & 0xFF));
      s.subData.push_back(byte(c >> 8));
    }
    b.addSubBlock(s);
    b.addEnd();
    // Each name is refused with exit code 3, while the host file it follows is kept.
    EXPECT_EQ(3, extract(b));
    EXPECT_EQ(readFile(out / "host.txt"), "h");
    EXPECT_FALSE(fs::exists(scratch / "evil.txt"));
    // Removing the host file lets the next iteration start with an empty output folder.
    fs::remove(out / "host.txt");
  }
}
