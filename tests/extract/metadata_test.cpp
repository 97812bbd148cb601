// Checks on metadata that comes from the archive: stream names and security
// descriptors must not lead outside the host file or the descriptor's data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extract/metadata.h"
#include "extract_fixture.h"
#include "os/os_extract.h"

namespace {

struct StreamNameCase {
  std::u16string name;
  bool safe;
};

// A self-relative descriptor: owner SID (SYSTEM) at 20, an access list with
// one 20-byte entry at 32; 60 bytes in all.
std::vector<byte> descriptor() {
  std::vector<byte> d = {1, 0, 0x04, 0x80, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
                         // owner SID
                         1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,
                         // access list: revision, size 28, one entry
                         2, 0, 28, 0, 1, 0, 0, 0,
                         // allow entry of 20 bytes: mask, SID
                         0, 0, 20, 0, 0xFF, 0x01, 0x1F, 0x00, 1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  return d;
}

struct DescriptorCase {
  const char* what;
  std::function<void(std::vector<byte>&)> change;
  bool sound;
};

}  // namespace

TEST(StreamNames, OnlyStreamsOfTheHost) {
  const StreamNameCase cases[] = {
      {u":note", true},
      {u":note:$DATA", true},
      {u":Zone.Identifier:$DATA", true},
      {u"", false},
      {u":", false},
      {u"::$DATA", false},  // the host's own data
      {u"note", false},
      {u":..\\..\\evil.txt", false},
      {u":a/b", false},
      {std::u16string(u":a\0b", 4), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.safe, isSafeStreamName(c.name.data(), c.name.size())) << std::string(c.name.begin(), c.name.end());
  }
}

TEST(SecurityDescriptors, OffsetsStayInsideTheData) {
  const DescriptorCase cases[] = {
      {"Complete", [](std::vector<byte>&) {}, true},
      {"Truncated", [](std::vector<byte>& d) { d.pop_back(); }, false},
      {"ShorterThanHeader", [](std::vector<byte>& d) { d.resize(19); }, false},
      {"NotSelfRelative", [](std::vector<byte>& d) { d[3] = 0; }, false},
      {"OwnerBeyondEnd", [](std::vector<byte>& d) { d[4] = 58; }, false},
      {"OwnerSubAuthoritiesBeyondEnd", [](std::vector<byte>& d) { d[21] = 15; }, false},
      {"AccessListSizeBeyondEnd", [](std::vector<byte>& d) { d[34] = 40; }, false},
      {"EntrySizeZero", [](std::vector<byte>& d) { d[42] = 0; }, false},
      {"EntryBeyondList", [](std::vector<byte>& d) { d[36] = 2; }, false},
      {"AbsentListIsNotFollowed",
       [](std::vector<byte>& d) {
         d[2] = 0;
         d[16] = 0xF0;
       },
       true},
  };
  for (const auto& c : cases) {
    std::vector<byte> d = descriptor();
    c.change(d);
    EXPECT_EQ(c.sound, isSoundSecurityDescriptor(d.data(), d.size())) << c.what;
  }
}

// A stream on a read-only host: the stream is written and the host keeps its
// attributes and times.
TEST_F(ExtractTest, StreamOnReadOnlyHostLeavesHostAsItWas) {
  if (!os::ntfsMetadataSupported()) GTEST_SKIP() << "no alternate data streams here";
  vekpack::ArchiveBuilder b;
  b.addFile("host.txt", vekpack::bytesOf("h"), vekpack::makeDosTime(2020, 2, 3, 4, 5, 6), 0x21);
  vekpack::Entry s;
  s.name = "STM";
  s.attributes = 0;
  s.data = vekpack::bytesOf("side data");
  for (char16_t c : std::u16string(u":note:$DATA")) {
    s.subData.push_back(byte(c & 0xFF));
    s.subData.push_back(byte(c >> 8));
  }
  b.addSubBlock(s);
  b.addEnd();
  ASSERT_EQ(0, extract(b)) << (hooks.errors.empty() ? "" : hooks.errors[0]);
  EXPECT_EQ(readFile(out / "host.txt"), "h");
  EXPECT_EQ(readFile(out / "host.txt:note:$DATA"), "side data");
  EXPECT_EQ((fs::status(out / "host.txt").permissions() & fs::perms::owner_write), fs::perms::none);
  EXPECT_EQ(modificationTime(out / "host.txt"), localTime(2020, 2, 3, 4, 5, 6));
}
