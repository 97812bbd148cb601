// The resource rewriter of vekpack's branding options, on a small PE image
// built here: what a branded image holds, and the inputs it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "vekpack/packer.h"
#include "vekpack/pe_resources.h"

namespace {

namespace fs = std::filesystem;
using namespace vekpack;

// Reads a little-endian 32-bit value; the top byte is widened to uint32 before the 24-bit shift,
// so that shift is done on an unsigned value.
uint32 get32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32(b[at + 3]) << 24; }
// Writes v little-endian over four bytes that already exist; the vector is not grown, so at + 3
// must already be in range.
void put32(Bytes& b, size_t at, uint32 v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<byte>(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint32 v) {
  b[at] = static_cast<byte>(v);
  b[at + 1] = static_cast<byte>(v >> 8);
}

// Lays out each UTF-16 code unit low byte first, with no terminator added. A character outside the
// BMP is already two units in the u16string, so it becomes two pairs of bytes.
Bytes utf16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) b.push_back(static_cast<byte>(c)), b.push_back(static_cast<byte>(c >> 8));
  return b;
}
// True when needle occurs as one contiguous run anywhere in hay.
bool contains(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The string forms of type and name stay empty, which is what findResource needs in order to match
// the numeric ids.
Resource resource(uint32 type, uint32 id, const std::string& data) {
  Resource r;
  r.type.id = type;
  r.name.id = id;
  r.language = 0x409;
  r.data = bytesOf(data);
  return r;
}

// Offsets in the image below.
constexpr size_t kPe = 0x40, kOptional = kPe + 24, kDirectories = kOptional + 112, kSections = kOptional + 240;

// A PE32+ image as the linker lays out the module: headers, .text, .rsrc
// holding `resources`, and .reloc last.
Bytes makeImage(const std::vector<Resource>& resources) {
  // The section is built for RVA 0x2000. The loop below gives .text 0x1000 and rounds its short
  // data up to one page, so .rsrc lands at 0x2000 and the addresses inside the section hold.
  Bytes rsrc = buildResourceSection(resources, 0x2000);
  // The first 0x400 bytes are headers, matching the SizeOfHeaders written below, so .text's raw
  // data starts right after them.
  Bytes b(0x400, 0);
  b[0] = 'M', b[1] = 'Z';
  // e_lfanew at 0x3C points to the signature at kPe. The file header follows it with machine
  // 0x8664, three sections and a 240-byte optional header, which is 112 bytes of fields plus 16
  // directories of 8 bytes each.
  put32(b, 0x3C, kPe);
  std::memcpy(&b[kPe], "PE\0\0", 4);
  put16(b, kPe + 4, 0x8664);
  put16(b, kPe + 6, 3);
  put16(b, kPe + 20, 240);
  // These are the PE32+ magic, section alignment 0x1000, file alignment 0x200, SizeOfHeaders 0x400
  // and 16 data directories.
  put16(b, kOptional, 0x20B);
  put32(b, kOptional + 32, 0x1000);
  put32(b, kOptional + 36, 0x200);
  put32(b, kOptional + 60, 0x400);
  put32(b, kOptional + 108, 16);
  struct {
    const char* name;
    Bytes data;
  } sections[] = {{".text", bytesOf("Morvane SFX module 1.0\n")},
                  {".rsrc", rsrc},
                  {".reloc", {0x00, 0x10, 0, 0, 12, 0, 0, 0, 0x10, 0xA0, 0x18, 0xA0}}};
  // Each pass writes a 40-byte section header (name, virtual size, RVA, raw size, raw offset) and
  // then appends the data padded to 0x200, so every raw offset is a multiple of 0x200.
  uint32 rva = 0x1000;
  for (int i = 0; i < 3; i++) {
    size_t h = kSections + 40 * i;
    std::memcpy(&b[h], sections[i].name, std::strlen(sections[i].name));
    put32(b, h + 8, static_cast<uint32>(sections[i].data.size()));
    put32(b, h + 12, rva);
    put32(b, h + 16, static_cast<uint32>((sections[i].data.size() + 0x1FF) & ~0x1FFu));
    put32(b, h + 20, static_cast<uint32>(b.size()));
    b.insert(b.end(), sections[i].data.begin(), sections[i].data.end());
    b.resize((b.size() + 0x1FF) & ~size_t(0x1FF), 0);
    // Directory entries are 8 bytes each: offset 16 is entry 2, the resources.
    if (i == 1) put32(b, kDirectories + 16, rva), put32(b, kDirectories + 20, static_cast<uint32>(rsrc.size()));
    // Offset 40 is entry 5, the base relocations, whose size of 12 is the length of the .reloc
    // data.
    if (i == 2) put32(b, kDirectories + 40, rva), put32(b, kDirectories + 44, 12);
    // The next section starts on the next page, so .text's data, under 0x1000 bytes, moves the RVA
    // from 0x1000 to 0x2000.
    rva += static_cast<uint32>((sections[i].data.size() + 0xFFF) & ~0xFFFu);
  }
  // SizeOfImage is the RVA that follows the last page-rounded section.
  put32(b, kOptional + 56, rva);
  return b;
}

// The level attribute follows uiAccess on the same element, after a tab. The tests expect branding
// to replace only the level's value.
const char kManifest[] =
    "<assembly><trustInfo><security><requestedPrivileges>\n"
    "<requestedExecutionLevel\tuiAccess='false' level='asInvoker'/></requestedPrivileges></security>"
    "</trustInfo></assembly>";

// The type 6 resource keeps its two leading zero bytes because its length of 9 is given
// explicitly. The old icon and group are there to be replaced by branding.
std::vector<Resource> moduleResources() {
  return {resource(RtManifest, 1, kManifest), resource(6, 7, std::string("\0\0strings", 9)),
          resource(RtIcon, 1, "old icon"), resource(RtGroupIcon, 100, "old group")};
}

// A .ico of a 32 px PNG image (planes and bit count left 0) and a 16 px
// bitmap image.
Bytes makeIcon() {
  // These are the PNG signature plus three more bytes, 11 in all.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'p', 'n', 'g'};
  // A 40-byte bitmap header (size 40, planes 1, 32 bits per pixel) is followed by 16 x 16 pixels
  // of 4 bytes, all filled with 0xAB.
  Bytes bmp(40 + 16 * 16 * 4, 0xAB);
  put32(bmp, 0, 40);
  put16(bmp, 12, 1);
  put16(bmp, 14, 32);
  // The file header (reserved 0, type 1, two images) is followed by 16-byte directory entries at 6
  // and 22, so the image data starts at 38: the PNG at 38 and the bitmap at 38 + 11 = 49.
  Bytes ico = {0, 0, 1, 0, 2, 0};
  ico.resize(6 + 32, 0);
  ico[6] = 32, ico[7] = 32;
  put32(ico, 6 + 8, static_cast<uint32>(png.size()));
  put32(ico, 6 + 12, 38);
  ico[22] = 16, ico[23] = 16;
  put16(ico, 22 + 4, 1);
  put16(ico, 22 + 6, 32);
  put32(ico, 22 + 8, static_cast<uint32>(bmp.size()));
  put32(ico, 22 + 12, static_cast<uint32>(38 + png.size()));
  ico.insert(ico.end(), png.begin(), png.end());
  ico.insert(ico.end(), bmp.begin(), bmp.end());
  return ico;
}

// Searches linearly by numeric ids and returns null on no match; the tests dereference the result
// wherever they expect a match.
const Resource* findResource(const std::vector<Resource>& list, uint32 type, uint32 id) {
  for (const Resource& r : list)
    if (r.type.id == type && r.name.id == id && r.type.name.empty() && r.name.name.empty()) return &r;
  return nullptr;
}

TEST(PeResources, BrandedImage) {
  Bytes image = makeImage(moduleResources());
  // Reads the raw offset of the third section header (.reloc), 80 bytes past the first. Its 12
  // bytes are kept so the test can check that they move unchanged.
  const size_t oldReloc = get32(image, kSections + 80 + 20);
  const Bytes relocations(image.begin() + oldReloc, image.begin() + oldReloc + 12);
  Bytes ico = makeIcon();
  Branding branding;
  branding.iconPath = "brand.ico";
  branding.versionInfo = {
      {"ProductName", "Acm\xC3\xA9 \xF0\x9D\x84\x9E"}, {"FileVersion", "1.2.65535.4"}, {"ProductVersion", "7.0"}};
  branding.manifestLevel = "requireAdministrator";
  std::string error;
  ASSERT_TRUE(brandImage(image, ico, branding, error)) << error;
  // Branding again sets the texts the version resource now has.
  branding = {};
  // This call passes no icon and no manifest level, so the icon and level checked below come from
  // the first call. ProductVersion and FileVersion must survive because the second call's keys do
  // not replace them.
  branding.versionInfo = {{"ProductName", "Second"}, {"CompanyName", "Vendor"}};
  ASSERT_TRUE(brandImage(image, {}, branding, error)) << error;

  // The headers agree with the sections, and the checksum with the bytes.
  uint32 rsrcSize = get32(image, kSections + 40 + 8);
  // The .rsrc size has changed with branding, so .reloc's RVA and raw offset are read back rather
  // than assumed.
  uint32 relocRva = get32(image, kSections + 80 + 12), relocRaw = get32(image, kSections + 80 + 20);
  EXPECT_EQ(get32(image, kDirectories + 20), rsrcSize);
  // .reloc follows .rsrc at the next page; for example, a resource size of 0x1234 would put it at
  // 0x4000.
  EXPECT_EQ(relocRva, (0x2000 + rsrcSize + 0xFFF) & ~0xFFFu);
  EXPECT_EQ(get32(image, kDirectories + 40), relocRva);
  // The 12 bytes of relocations round up to one page, so SizeOfImage ends one page past .reloc.
  EXPECT_EQ(get32(image, kOptional + 56), relocRva + 0x1000);
  // The raw layout is headers up to 0x400, .text padded to 0x600, then .rsrc's raw size, then
  // .reloc.
  EXPECT_EQ(relocRaw, 0x600 + get32(image, kSections + 40 + 16));
  // The file ends with .reloc's single 0x200-byte raw block.
  EXPECT_EQ(image.size(), relocRaw + 0x200);
  EXPECT_EQ(Bytes(image.begin() + relocRaw, image.begin() + relocRaw + 12), relocations);
  // peChecksum is told where the checksum field lies, so that field is summed as zero.
  EXPECT_EQ(get32(image, kOptional + 64), peChecksum(image.data(), image.size(), kOptional + 64));

  std::vector<Resource> got;
  ASSERT_TRUE(readResources(image, got, error)) << error;
  // A resource that branding does not touch is carried over byte for byte.
  EXPECT_EQ(findResource(got, 6, 7)->data, bytesOf(std::string("\0\0strings", 9)));
  // The icon: the file's images as icons 1 and 2, group 100 naming them.
  Bytes group = {0, 0, 1, 0,  2,  0, 32, 32, 0, 0,  1, 0,    32, 0, 11, 0, 0,
                 0, 1, 0, 16, 16, 0, 0,  1,  0, 32, 0, 0x28, 4,  0, 0,  2, 0};
  // The expected group is the file's 6-byte header plus one 14-byte entry per image, 34 bytes in
  // all. Each entry ends with the resource id of its image instead of a file offset.
  ASSERT_NE(findResource(got, RtGroupIcon, 100), nullptr);
  EXPECT_EQ(findResource(got, RtGroupIcon, 100)->data, group);
  // Each icon resource is its image's bytes alone, cut out of the file at the directory offsets 38
  // and 49.
  EXPECT_EQ(findResource(got, RtIcon, 1)->data, Bytes(ico.begin() + 38, ico.begin() + 49));
  EXPECT_EQ(findResource(got, RtIcon, 2)->data, Bytes(ico.begin() + 49, ico.end()));
  // Exactly two icons means the module's old icon 1 was replaced, not kept beside the new ones.
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const Resource& r) { return r.type.id == RtIcon; }), 2);
  std::string manifest(findResource(got, RtManifest, 1)->data.begin(), findResource(got, RtManifest, 1)->data.end());
  // Only the level's value changed; the uiAccess attribute before it stays in place.
  EXPECT_NE(manifest.find("uiAccess='false' level='requireAdministrator'/>"), std::string::npos) << manifest;
  // The version: each text once, in UTF-16 with its terminator; the numbers
  // of FileVersion (ProductVersion "7.0" is not of the a.b.c.d form).
  const Bytes& version = findResource(got, RtVersion, 1)->data;
  // The version resource's first word is its own total length in bytes, and that length is even.
  EXPECT_EQ(version.size() % 2, 0u);
  EXPECT_EQ(version[0] | version[1] << 8, int(version.size()));
  // Each String entry has a 6-byte header and then its key. An 11-character key with its
  // terminator makes 6 + 24 = 30 bytes, padded to 32 by the extra zero unit before the value; the
  // 14-character ProductVersion reaches 36 and needs no padding.
  EXPECT_TRUE(contains(version, utf16(std::u16string(u"ProductName\0\0Second\0", 20))));
  // Nothing of the first call's ProductName remains.
  EXPECT_FALSE(contains(version, utf16(u"Acm")));
  EXPECT_TRUE(contains(version, utf16(std::u16string(u"ProductVersion\0"
                                                     u"7.0\0",
                                                     19))));
  EXPECT_TRUE(contains(version, utf16(std::u16string(u"CompanyName\0\0Vendor\0", 21))));
  // This is the VS_FIXEDFILEINFO signature 0xFEEF04BD, stored little-endian.
  const Bytes signature = {0xBD, 0x04, 0xEF, 0xFE};
  size_t fixed = std::search(version.begin(), version.end(), signature.begin(), signature.end()) - version.begin();
  // The assert stops the test before the reads below could run past the end when the signature is
  // missing.
  ASSERT_LT(fixed, version.size());
  // FileVersion 1.2.65535.4 is stored as two numbers per 32-bit half, high part first: 1 << 16 |
  // 2, then 65535 << 16 | 4. The product version's high half stays 0.
  EXPECT_EQ(get32(version, fixed + 8), 0x00010002u);
  EXPECT_EQ(get32(version, fixed + 12), 0xFFFF0004u);
  EXPECT_EQ(get32(version, fixed + 16), 0u);
}

TEST(PeResources, Utf8ValueAndChecksum) {
  // A supplementary character becomes a surrogate pair.
  Bytes image = makeImage(moduleResources());
  Branding branding;
  branding.versionInfo = {{"ProductName", "Acm\xC3\xA9 \xF0\x9D\x84\x9E"}};
  std::string error;
  ASSERT_TRUE(brandImage(image, {}, branding, error)) << error;
  std::vector<Resource> got;
  ASSERT_TRUE(readResources(image, got, error));
  // The expected text has 8 units: five characters, the surrogate pair and the terminator.
  EXPECT_TRUE(contains(findResource(got, RtVersion, 1)->data, utf16(std::u16string(u"Acm\u00e9 \U0001D11E\0", 8))));
  // The sum of the words with each carry added back in (0xFFFF + 2 gives
  // 2), plus the length; the checksum field counts as zero, an odd last
  // byte as a word.
  const byte odd[] = {0xFF, 0xFF, 0x55, 0x55, 0x55, 0x55, 0x02, 0x00, 0x07};
  // Offset 2 puts the checksum field over the four 0x55 bytes. 0xFFFF + 0x0002 folds to 2, the odd
  // last byte 0x07 makes it 9, and adding the length 9 gives 18.
  EXPECT_EQ(peChecksum(odd, sizeof(odd), 2), 0x0002u + 0x0007u + 9u);
}

// Each case changes a copy of a good image, icon or branding. brandImage must then fail with a
// one-line message containing the expected text and leave the image byte for byte as it was.
TEST(PeResources, RefusedInputs) {
  const Bytes good = makeImage(moduleResources());
  const Bytes ico = makeIcon();
  // Resizing to 0x150 cuts into the first section header, which starts at kSections = 0x148.
  // Writing at 0x600 + 14 sets the root resource directory's count of id entries. Zeroing the
  // relocation directory leaves .reloc as a section after .rsrc that is not the relocations. c[2]
  // changes the icon file's type word.
  struct Case {
    const char* what;
    // Edits any of the three inputs in place before the call.
    std::function<void(Bytes& image, Bytes& icon, Branding& b)> change;
    const char* error;
  } cases[] = {
      {"truncated headers", [](Bytes& i, Bytes&, Branding&) { i.resize(0x150); }, "truncated"},
      {"truncated sections", [](Bytes& i, Bytes&, Branding&) { i.pop_back(); }, "truncated"},
      {"not a program", [](Bytes& i, Bytes&, Branding&) { i[0] = 'X'; }, "not a Windows program"},
      {"section after the resources", [](Bytes& i, Bytes&, Branding&) { put32(i, kDirectories + 40, 0); },
       "other than the relocations"},
      {"resource directory out of the section", [](Bytes& i, Bytes&, Branding&) { put16(i, 0x600 + 14, 0x4000); },
       "out of bounds"},
      {"no manifest level",
       [](Bytes& i, Bytes&, Branding& b) {
         // Replaces the whole image with one whose manifest has no execution level for branding to
         // change.
         i = makeImage({resource(RtManifest, 1, "<assembly/>")});
         b.manifestLevel = "highestAvailable";
       },
       "no manifest with an execution level"},
      {"not an icon", [](Bytes&, Bytes& c, Branding&) { c[2] = 2; }, "brand.ico: not an icon file"},
      {"icon image beyond the file", [](Bytes&, Bytes& c, Branding&) { c.pop_back(); },
       "brand.ico: icon image 2 lies outside"},
      {"icon image of no known kind", [](Bytes&, Bytes& c, Branding&) { c[38 + 1] = 'X'; },
       "brand.ico: icon image 1 is neither PNG nor a bitmap"},
      {"value not UTF-8",
       [](Bytes&, Bytes&, Branding& b) {
         // 0xC3 starts a two-byte sequence, but '(' is not a continuation byte.
         b.versionInfo = {{"Comments", "\xC3("}};
       },
       "not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = good, icon = ico;
    Branding branding;
    // The icon path is set in every case, so icon errors name the file.
    branding.iconPath = "brand.ico";
    c.change(image, icon, branding);
    // Taken after the change, so the check below proves the failed call wrote nothing.
    const Bytes before = image;
    std::string error;
    EXPECT_FALSE(brandImage(image, icon, branding, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(image, before);
  }
}

// The command line: bad values are one-line errors (exit 2) and leave no
// installer behind.
TEST(PeResources, CommandLine) {
  // The test works in a directory of its own under the temp directory, removed first so that files
  // of an earlier run do not count.
  fs::path dir = fs::temp_directory_path() / "vek_pe_resources_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "in");
  // Writes in binary mode, so the bytes reach the file untranslated.
  auto write = [&](const char* name, const Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  write("in/a.txt", bytesOf("hello"));
  write("module.exe", makeImage(moduleResources()));
  write("brand.ico", makeIcon());
  write("bad.ico", bytesOf("not an icon"));
  // An ELF identification and zeros up to offset 18 are followed by the module text that .text
  // also holds, so the file carries that text without being a PE image.
  Bytes elf = bytesOf(std::string("\x7f"
                                  "ELF\x02\x01\x01",
                                  7) +
                      std::string(11, '\0') + std::string("\x3e\0", 2) + "Morvane SFX module 1.0\n");
  write("linux.bin", elf);
  // Each case holds the options, the expected exit code, text that standard error must contain,
  // and its number of lines.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* error;
    int lines;  // of standard error (a usage error adds a hint)
  } cases[] = {
      {{"--sfx", "module.exe", "--icon", "brand.ico", "--version-info", "fileversion=1.2.3.4"}, PackOk, "", 0},
      {{"--sfx", "module.exe", "--version-info", "Colour=red"}, PackUsageError, "unknown version-info key 'Colour'", 1},
      {{"--sfx", "module.exe", "--icon", "bad.ico"}, PackUsageError, "bad.ico: not an icon file", 1},
      {{"--sfx", "module.exe", "--icon", "missing.ico"}, PackIoError, "cannot read the icon", 1},
      {{"--sfx", "module.exe", "--manifest-level", "admin"}, PackUsageError, "unknown manifest level", 2},
      {{"--sfx", "linux.bin", "--manifest-level", "asInvoker"}, PackUsageError, "need a Windows module", 1},
      {{"--icon", "brand.ico"}, PackUsageError, "need --sfx", 2},
  };
  // Relative paths in the cases resolve inside the test directory; the old directory is restored
  // after the loop.
  fs::path old = fs::current_path();
  fs::current_path(dir);
  for (const Case& c : cases) {
    // Every run is quiet and names setup.exe as the output and in/ as the input after the case's
    // options.
    std::vector<std::string> args = {"vekpack", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"setup.exe", "in/"});
    SCOPED_TRACE(args[3]);
    std::vector<char*> argv;
    // a.data() yields a writable char* into each string, so args must outlive the call.
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    // vekpackMain runs in this process, and its standard error is captured so its lines can be
    // counted.
    int code = vekpackMain(static_cast<int>(argv.size()), argv.data());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exitCode) << err;
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    // Errors take one line, or two when a usage error adds a hint; the success case prints
    // nothing.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.lines) << err;
    if (code == PackOk) {
      Bytes out;
      {
        std::ifstream f("setup.exe", std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
      }
      // The whole installer, archive included, is covered by the checksum.
      EXPECT_EQ(get32(out, kOptional + 64), peChecksum(out.data(), out.size(), kOptional + 64));
      fs::remove("setup.exe");
    } else {
      // A failed run must leave neither the installer nor its .partial file behind.
      EXPECT_FALSE(fs::exists("setup.exe"));
      EXPECT_FALSE(fs::exists("setup.exe.partial"));
    }
  }
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
