// Multi-volume sets: the names of the next volumes, and extraction of entries
// split across volumes, with the prompt for a missing volume.
#include <cstdlib>
#include <cstring>
#include <set>

#include "archive/volume.h"
#include "extract_fixture.h"
#include "vekpack/compress_hook.h"

using vekpack::ArchiveBuilder;
using vekpack::Bytes;
using vekpack::bytesOf;
using vekpack::MemoryVolumes;
using Tree = std::map<std::string, std::string>;

namespace {

// The next name, or "-" when the scheme has none.
std::string nextName(const std::string& name, bool oldNumbering) {
  char buffer[kNameSize] = {};
  std::strncpy(buffer, name.c_str(), sizeof(buffer) - 1);
  if (!nextVolumeName(buffer, oldNumbering)) return "-";
  return buffer;
}

TEST(VolumeNames, NextNameInBothSchemes) {
  std::string longPart(kNameSize - 5, 'x');
  longPart += ".p99";  // a full buffer: one more digit does not fit
  struct Case {
    std::string name;
    bool oldNumbering;
    std::string next;
  } cases[] = {
      {"setup.exe", true, "setup.v00"},
      {"setup.v00", true, "setup.v01"},
      {"a.v09", true, "a.v10"},
      {"a.v99", true, "a.w00"},
      {"a.999", true, "a.A00"},
      {"data", true, "data.v00"},
      {"dir.v1/data.SFX", true, "dir.v1/data.v00"},
      {"a.part9.exe", false, "a.part10.vek"},
      {"a.part10.vek", false, "a.part11.vek"},
      {"a.part1.exe", false, "a.part2.vek"},
      {"name.part1of3.vek", false, "name.part2of3.vek"},
      {"9.vek", false, "10.vek"},
      // Only the name part changes; without digits it gets a part number.
      {"/x/installer", false, "/x/installer.part2.vek"},
      {"C:\\dl\\setup.exe", false, "C:\\dl\\setup.part2.vek"},
      {"/dl2/setup.exe", false, "/dl2/setup.part2.vek"},
      {"d9\\x.part9.vek", false, "d9\\x.part10.vek"},
      {"C:setup", false, "C:setup.part2.vek"},
      // No next name rather than one used before.
      {"a.z99", true, "-"},
      {"a.Z99", true, "-"},
      {longPart, false, "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.next, nextName(c.name, c.oldNumbering)) << c.name;
}

// Following the names from the first volume until the scheme ends never
// meets a name twice.
TEST(VolumeNames, NumberingNeverComesBackToAUsedName) {
  struct Case {
    std::string first;
    bool oldNumbering;
  } cases[] = {
      {"setup.exe", true},
      {"SETUP.EXE", true},
      {"setup.001", true},
      {std::string(kNameSize - 14, 'x') + ".part1.exe", false},  // ends after part9999
  };
  for (const Case& c : cases) {
    std::set<std::string> seen;
    std::string name = c.first;
    int steps = 0;
    for (; steps < 100000; steps++) {
      std::string next = nextName(name, c.oldNumbering);
      if (next == "-") break;
      ASSERT_TRUE(seen.insert(next).second) << c.first << " gives " << next << " twice";
      ASSERT_LT(next.size(), size_t(kNameSize));
      name = next;
    }
    EXPECT_LT(steps, 100000) << c.first << ": the names do not end";
    EXPECT_GT(steps, 99) << c.first;
  }
}

// The payload of the round trips: large enough to span several volumes.
std::string payload(int seed, size_t size) {
  std::string s;
  uint32 x = uint32(seed) * 2654435761u + 1;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    s += (i % 7 == 0) ? char('a' + (i / 7) % 26) : char(x >> 24);
  }
  return s;
}

class VolumeTest : public ExtractTest {
 protected:
  // Writes the first volume as `first` and the others by the extension
  // numbering rule; returns the first one's path.
  std::string writeSet(const Bytes& firstVolume, const MemoryVolumes& rest, const std::string& first) {
    std::string path = writeArchive(firstVolume, first);
    char name[kNameSize] = {};
    std::strncpy(name, path.c_str(), sizeof(name) - 1);
    for (int i = 1; i <= rest.count(); i++) {
      nextVolumeName(name, true);
      writeArchive(rest.volume(i), fs::path(name).filename().string());
    }
    return path;
  }

  void clearOutput() {
    for (auto& e : fs::directory_iterator(out)) fs::remove_all(e.path());
  }

  // A set of three entries over several volumes of 8 KiB.
  void build(ArchiveBuilder& b, MemoryVolumes& rest, bool nameNumbering = false) {
    b.setVolumes(8192, &rest, nameNumbering);
    b.addFolder("docs");
    b.addFile("docs\\one.bin", bytesOf(payload(1, 20000)));
    b.addFile("two.txt", bytesOf("small"));
    b.addFile("docs\\three.bin", bytesOf(payload(3, 9000)));
    b.addEnd();
  }

  const Tree expected{
      {"docs", "/"}, {"docs/one.bin", payload(1, 20000)}, {"two.txt", "small"}, {"docs/three.bin", payload(3, 9000)}};
};

TEST_F(VolumeTest, SplitEntriesAreJoinedAcrossVolumes) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed, solid" : "stored");
    clearOutput();
    hooks.infos.clear();
    ArchiveBuilder b;
    MemoryVolumes rest;
    vekpack::CompressHook hook(3);
    if (compressed) {
      b.solid = true;
      b.setPackHook(&hook);
    }
    b.setVolumes(8192, &rest);
    b.addFolder("docs");
    for (auto& [name, data] : std::map<std::string, std::string>{
             {"docs\\one.bin", payload(1, 20000)}, {"docs\\three.bin", payload(3, 9000)}, {"two.txt", "small"}}) {
      vekpack::Entry e;
      e.name = name;
      e.data = bytesOf(data);
      e.compress = compressed;
      b.addFile(e);
    }
    b.addEnd();
    ASSERT_GE(rest.count(), 2);

    std::string first = writeSet(b.toBytes(), rest, "setup.exe");
    EXPECT_EQ(0, extract(first));
    EXPECT_EQ(expected, tree(out));
    EXPECT_TRUE(hooks.errors.empty()) << hooks.errors[0];
    EXPECT_EQ("Extracting from setup.v00", hooks.infos.at(0));
    EXPECT_TRUE(hooks.volumePrompts.empty());
  }
}

TEST_F(VolumeTest, MissingVolumeIsAskedForUntilCancel) {
  ArchiveBuilder b;
  MemoryVolumes rest;
  build(b, rest);
  std::string first = writeSet(b.toBytes(), rest, "setup.exe");
  // The last volume is moved away (a typed name also names the volumes
  // after it, so the last one is the one to move).
  ASSERT_LE(rest.count(), 10);
  std::string last = "setup.v0" + std::to_string(rest.count() - 1);
  fs::rename(scratch / last, scratch / "moved.bin");

  // The first answer keeps the name (still missing), the second cancels.
  hooks.nextVolumeAnswers = {std::string(), std::nullopt};
  int code = extract(first);
  EXPECT_NE(0, code);
  EXPECT_EQ(2u, hooks.volumePrompts.size());
  EXPECT_EQ((scratch / last).string(), hooks.volumePrompts.at(0));
  EXPECT_NE(std::find(hooks.errors.begin(), hooks.errors.end(), "The required volume is absent"), hooks.errors.end());
  // The entry that needed the missing volume is not left behind.
  EXPECT_FALSE(fs::exists(out / "docs" / "three.bin"));

  // A name typed at the prompt is taken.
  clearOutput();
  hooks.volumePrompts.clear();
  hooks.errors.clear();
  hooks.nextVolumeAnswers = {(scratch / "moved.bin").string()};
  EXPECT_EQ(0, extract(first));
  EXPECT_EQ(expected, tree(out));
  EXPECT_EQ(1u, hooks.volumePrompts.size());
}

// Only plain files are volumes: a folder or a FIFO with the next volume's
// name is not opened (a FIFO would keep the module waiting for a writer),
// the user is asked instead, and cancelling ends with the usual line.
TEST_F(VolumeTest, NonRegularFileIsNotAVolume) {
  ArchiveBuilder b;
  MemoryVolumes rest;
  build(b, rest);
  std::string first = writeSet(b.toBytes(), rest, "setup.exe");
  ASSERT_GE(rest.count(), 2);
  const fs::path next = scratch / "setup.v00";
  const char* kinds[] = {"folder", "fifo"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    clearOutput();
    hooks.volumePrompts.clear();
    hooks.errors.clear();
    fs::remove_all(next);
    if (std::string(kind) == "folder") {
      fs::create_directory(next);
    } else if (std::system(("mkfifo '" + next.string() + "' 2>/dev/null").c_str()) != 0) {
      continue;  // no FIFOs here
    }
    hooks.nextVolumeAnswers = {std::nullopt};
    EXPECT_NE(0, extract(first));
    ASSERT_EQ(1u, hooks.volumePrompts.size());
    EXPECT_EQ(next.string(), hooks.volumePrompts.at(0));
    EXPECT_NE(std::find(hooks.errors.begin(), hooks.errors.end(), "The required volume is absent"), hooks.errors.end());
  }
}

TEST_F(VolumeTest, NameNumberingFallsBackToExtensionNumberingWithoutAsking) {
  ArchiveBuilder b;
  MemoryVolumes rest;
  build(b, rest, true);
  // Volumes named set.part1.vek, set.part1.v00, set.part1.v01, ...: the
  // name-numbered set.part2.vek does not exist.
  std::string first = writeSet(b.toBytes(), rest, "set.part1.vek");
  EXPECT_EQ(0, extract(first));
  EXPECT_EQ(expected, tree(out));
  EXPECT_TRUE(hooks.volumePrompts.empty());
}

TEST_F(VolumeTest, DamagedPartReportsItsPackedCrc) {
  ArchiveBuilder b;
  MemoryVolumes rest;
  build(b, rest);
  Bytes firstVolume = b.toBytes();
  firstVolume[firstVolume.size() - 200] ^= 0x55;  // inside the first part of one.bin
  std::string first = writeSet(firstVolume, rest, "setup.exe");
  EXPECT_EQ(3, extract(first));
  ASSERT_FALSE(hooks.errors.empty());
  EXPECT_NE(hooks.errors[0].find("Packed data CRC failed in docs\\one.bin"), std::string::npos) << hooks.errors[0];
  EXPECT_FALSE(fs::exists(out / "docs" / "one.bin"));
}

}  // namespace
