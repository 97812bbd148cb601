// Encrypted archives made by the vekpack tool's pack job and extracted by
// the driver, with the password given through the prompt: both key
// derivations (short and long passwords, unpack versions 29 and 36),
// encrypted entries or headers, stored, compressed and solid data; and what
// a wrong or cancelled password does.
#include <cstring>
#include <optional>

#include "extract_fixture.h"
#include "vekpack/packer.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kShort = "pw";
// Long enough that the derivation's input passes 64 bytes, where the two
// derivation variants give different keys.
const std::string kLong = "correct horse battery staple / " + std::string(40, 'x') + " #0123456789";

enum class Mode { Stored, Compressed, Solid };

struct Pack {
  std::string password;
  int version = 29;
  bool headers = false;  // -hp rather than -p
  Mode mode = Mode::Compressed;
};

class EncryptedRoundTrip : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    fs::path src = scratch / "in" / "src";
    fs::create_directories(src / "deep");
    std::string big;
    for (int i = 0; i < 3000; i++) big += "row " + std::to_string(i % 97) + " of a text that compresses\n";
    std::string noise;
    uint32 x = 12345;
    for (int i = 0; i < 3000; i++) {
      x = x * 1103515245u + 12345u;
      noise += static_cast<char>(x >> 24);
    }
    input = {{"src", "/"},
             {"src/a.txt", "alpha"},
             {"src/deep", "/"},
             {"src/deep/big.txt", big},
             {"src/noise.bin", noise},
             {"src/z.txt", "last entry"}};
    for (auto& [name, content] : input) {
      if (content != "/") writeFile(scratch / "in" / name, content);
    }
  }

  // Packs the input tree as the vekpack tool does; returns the archive path.
  std::string pack(const Pack& p) {
    vekpack::PackOptions o;
    o.archivePath = (scratch / "test.vek").string();
    o.inputs = {(scratch / "in" / "src").string()};
    o.level = p.mode == Mode::Stored ? 0 : -1;
    o.solid = p.mode == Mode::Solid;
    o.showProgress = false;
    o.encryptEntries = true;
    o.encryptHeaders = p.headers;
    o.password = p.password;
    o.unpackVersion = p.version;
    EXPECT_EQ(vekpack::runPack(o), vekpack::PackOk);
    return o.archivePath;
  }

  // Empties the output folder, which stays the current directory.
  void clearOut() {
    for (auto& e : fs::directory_iterator(out)) fs::remove_all(e.path());
  }

  std::map<std::string, std::string> input;
};

TEST_F(EncryptedRoundTrip, RightPasswordGivesTheTree) {
  for (const std::string& password : {kShort, kLong}) {
    for (int version : {29, 36}) {
      for (bool headers : {false, true}) {
        for (Mode mode : {Mode::Stored, Mode::Compressed, Mode::Solid}) {
          SCOPED_TRACE(::testing::Message() << "password " << password.size() << " bytes, version " << version
                                            << (headers ? ", -hp" : ", -p") << ", mode " << int(mode));
          std::string archive = pack({password, version, headers, mode});
          clearOut();
          hooks.passwordPrompts.clear();
          hooks.errors.clear();
          hooks.password = password;
          EXPECT_EQ(extract(archive), 0);
          for (auto& l : hooks.errors) ADD_FAILURE() << l;
          // Asked once, for the headers or for the first encrypted entry,
          // and reused for every later entry.
          EXPECT_EQ(hooks.passwordPrompts.size(), 1u);
          EXPECT_TRUE(tree(out) == input);
        }
      }
    }
  }
}

TEST_F(EncryptedRoundTrip, WrongPasswordWritesNoFile) {
  for (int version : {29, 36}) {
    for (Mode mode : {Mode::Stored, Mode::Compressed, Mode::Solid}) {
      SCOPED_TRACE(::testing::Message() << "version " << version << ", mode " << int(mode));
      std::string archive = pack({kLong, version, false, mode});
      clearOut();
      hooks.errors.clear();
      // Differs from the right one only beyond the first 64 bytes of the
      // derivation's input.
      hooks.password = kLong.substr(0, kLong.size() - 1) + "!";
      EXPECT_EQ(extract(archive), 3);
      ASSERT_FALSE(hooks.errors.empty());
      EXPECT_EQ(hooks.errors.front(), "CRC failed in the encrypted file src\\a.txt (wrong password ?)");
      for (const std::string& line : hooks.errors)
        EXPECT_NE(line.find("(wrong password ?)"), std::string::npos) << line;
      // The folders only.
      EXPECT_EQ(tree(out), (std::map<std::string, std::string>{{"src", "/"}, {"src/deep", "/"}}));
    }
  }
}

TEST_F(EncryptedRoundTrip, WrongHeaderPasswordEndsAtTheHeaders) {
  for (int version : {29, 36}) {
    SCOPED_TRACE(version);
    std::string archive = pack({kLong, version, true, Mode::Compressed});
    hooks.errors.clear();
    hooks.password = kLong.substr(0, kLong.size() - 1) + "!";
    EXPECT_EQ(extract(archive), 3);
    EXPECT_EQ(hooks.errors, (Lines{"CRC failed in the encrypted file " + archive + " (wrong password ?)"}));
    EXPECT_TRUE(tree(out).empty());
  }
}

TEST_F(EncryptedRoundTrip, CancelledPromptEndsTheRun) {
  std::string archive = pack({kShort, 36, false, Mode::Compressed});
  hooks.passwordAnswers = {std::nullopt};
  extract(archive);
  EXPECT_TRUE(hooks.breakRequested);
  EXPECT_EQ(hooks.errors, (Lines{"Wrong password for src\\a.txt"}));
  EXPECT_EQ(hooks.passwordPrompts.size(), 1u);
  EXPECT_EQ(tree(out), (std::map<std::string, std::string>{{"src", "/"}}));
}

}  // namespace
