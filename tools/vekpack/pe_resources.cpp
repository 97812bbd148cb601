// Reading, changing and writing the resource section of a PE image (see
// pe_resources.h). Every offset read from the image or the icon file is
// checked before use: a damaged file gets an error, never a wild read.
#include "vekpack/pe_resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "vekpack/packer.h"

namespace vekpack {

namespace {

// Little-endian readers and writers, since PE, icon and version data all store numbers that way;
// get16 of the bytes 0x34, 0x12 gives 0x1234.
uint32 get16(const byte* p) { return static_cast<uint32>(p[0] | p[1] << 8); }
uint32 get32(const byte* p) { return get16(p) | get16(p + 2) << 16; }
void put16(byte* p, uint32 v) {
  p[0] = static_cast<byte>(v);
  p[1] = static_cast<byte>(v >> 8);
}
void put32(byte* p, uint32 v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}
void append16(Bytes& b, uint32 v) {
  b.push_back(static_cast<byte>(v));
  b.push_back(static_cast<byte>(v >> 8));
}
void append32(Bytes& b, uint32 v) {
  append16(b, v);
  append16(b, v >> 16);
}
// Rounds v up to a multiple of a (a must not be 0): alignUp(13, 4) is 16, and a value already
// aligned stays as it is.
uint64 alignUp(uint64 v, uint64 a) { return (v + a - 1) / a * a; }
// Zero-pads the buffer so its length is a multiple of a, counted from the buffer's start.
void padTo(Bytes& b, size_t a) { b.resize(alignUp(b.size(), a), 0); }

// Strict UTF-8 to UTF-16: false on a malformed sequence.
bool utf8To16(const std::string& in, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    uint32 c = static_cast<byte>(in[i]);
    // The lead byte gives the number of continuation bytes: 0xxxxxxx none, 110xxxxx one, 1110xxxx
    // two, 11110xxx three; any other lead byte, such as a stray continuation byte, is rejected.
    int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Also rejects a sequence cut short by the end of the string, because the last byte it needs,
    // at i + more, must still be inside it.
    if (more < 0 || i + more >= in.size()) return false;
    // Keeps the lead byte's payload bits: 5 bits for a two-byte form (0x3F >> 1), 4 for three
    // bytes, 3 for four.
    if (more > 0) c &= 0x3F >> more;
    for (int k = 1; k <= more; k++) {
      uint32 d = static_cast<byte>(in[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      c = c << 6 | (d & 0x3F);
    }
    static const uint32 kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, which is below kLeast[1]), values past U+10FFFF
    // and surrogate code points.
    if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD83D and then 0xDE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += more + 1;
  }
  return true;
}

// Writes UTF-16 units as little-endian pairs, with no terminator.
void appendText(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) append16(b, c);
}

// --- PE headers -----------------------------------------------------------

struct Section {
  size_t header;  // file offset of the section header
  // VirtualSize, VirtualAddress, SizeOfRawData and PointerToRawData as read from the header;
  // brandImage rewrites them in its output through the header offset.
  uint32 virtualSize, rva, rawSize, rawPointer;
};

// The parts of a PE image's headers that the resource code needs; each offset indexes the same
// buffer that parsePe read.
struct PeImage {
  size_t optional = 0;  // file offset of the optional header
  size_t directories = 0;
  uint32 directoryCount = 0;
  uint32 fileAlignment = 0, sectionAlignment = 0;
  std::vector<Section> sections;

  // CheckSum sits 64 bytes into the optional header in both PE32 and PE32+.
  size_t checksumAt() const { return optional + 64; }
  // Data directory i is an 8-byte (RVA, size) pair; an index past the clamped count reads as 0, so
  // an absent directory looks the same as an empty one.
  uint32 directoryRva(const Bytes& b, int i) const {
    return i < int(directoryCount) ? get32(&b[directories + 8 * i]) : 0;
  }
  uint32 directorySize(const Bytes& b, int i) const {
    return i < int(directoryCount) ? get32(&b[directories + 8 * i + 4]) : 0;
  }
};

bool parsePe(const Bytes& b, PeImage& pe, std::string& error) {
  // e_lfanew at 0x3C gives the offset of the PE signature, and the 20-byte file header follows it;
  // at is 64-bit, so a huge offset cannot wrap the bounds check.
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return error = "not a Windows program", false;
  uint64 at = get32(&b[0x3C]);
  if (at + 24 > b.size() || std::memcmp(&b[at], "PE\0\0", 4) != 0) return error = "truncated or not a PE image", false;
  uint32 sectionCount = get16(&b[at + 6]);
  uint32 optionalSize = get16(&b[at + 20]);
  // PointerToSymbolTable in the file header must be zero.
  if (get32(&b[at + 12]) != 0) return error = "the module carries a symbol table (use the stripped module)", false;
  pe.optional = at + 24;
  if (pe.optional + 2 > b.size()) return error = "truncated PE header", false;
  uint32 magic = get16(&b[pe.optional]);
  // 0x10B is PE32 and 0x20B is PE32+; NumberOfRvaAndSizes sits 92 or 108 bytes in, and the
  // directories follow it directly.
  if (magic != 0x10B && magic != 0x20B) return error = "unknown PE optional header", false;
  bool plus = magic == 0x20B;
  size_t countAt = pe.optional + (plus ? 108 : 92);
  pe.directories = countAt + 4;
  if (pe.directories > pe.optional + optionalSize || pe.optional + optionalSize > b.size())
    return error = "truncated PE header", false;
  // The count is clamped to the entries that fit in the optional header, so directoryRva and
  // directorySize never read past it.
  pe.directoryCount = std::min<uint32>(get32(&b[countAt]), uint32((pe.optional + optionalSize - pe.directories) / 8));
  pe.sectionAlignment = get32(&b[pe.optional + 32]);
  pe.fileAlignment = get32(&b[pe.optional + 36]);
  auto powerOfTwo = [](uint32 v) { return v != 0 && (v & (v - 1)) == 0; };
  if (!powerOfTwo(pe.sectionAlignment) || !powerOfTwo(pe.fileAlignment)) return error = "bad PE alignment", false;
  size_t table = pe.optional + optionalSize;
  // Section headers are 40 bytes each and start right after the optional header.
  if (table + 40ull * sectionCount > b.size()) return error = "truncated section table", false;
  for (uint32 i = 0; i < sectionCount; i++) {
    const byte* h = &b[table + 40 * i];
    Section s{table + 40 * i, get32(h + 8), get32(h + 12), get32(h + 16), get32(h + 20)};
    // Every non-empty section's raw data must lie inside the file, and sections must come in
    // nondecreasing RVA order, which brandImage relies on when it moves the sections that follow
    // the resources.
    if (s.rawSize != 0 && uint64(s.rawPointer) + s.rawSize > b.size()) return error = "truncated PE image", false;
    if (!pe.sections.empty() && s.rva < pe.sections.back().rva) return error = "sections out of order", false;
    pe.sections.push_back(s);
  }
  return true;
}

// --- resource directory -----------------------------------------------------

bool readTree(const Bytes& b, const Section& s, uint32 size, std::vector<Resource>& out, std::string& error) {
  // Walks the three-level tree (type, name, language) from the section's first byte; every offset
  // is relative to that byte and bounded by limit, the smallest of the directory size, raw size
  // and virtual size.
  const byte* base = &b[s.rawPointer];
  size_t limit = std::min<uint64>(size, std::min(s.rawSize, s.virtualSize));
  // current is shared by the recursion: level 0 sets its type, level 1 its name and level 2 its
  // language, so each leaf carries the path that led to it.
  Resource current;
  std::function<bool(uint32, int)> walk = [&](uint32 offset, int level) -> bool {
    if (uint64(offset) + 16 > limit) return error = "resource directory out of bounds", false;
    // The named and numbered entry counts sit at bytes 12 and 14 of the 16-byte table header, and
    // 8-byte entries follow.
    uint32 count = get16(base + offset + 12) + get16(base + offset + 14);
    if (uint64(offset) + 16 + 8ull * count > limit) return error = "resource directory out of bounds", false;
    for (uint32 i = 0; i < count; i++) {
      const byte* e = base + offset + 16 + 8 * i;
      ResourceId id;
      uint32 nameField = get32(e), target = get32(e + 4);
      // A set high bit in the name field points to a length-prefixed UTF-16 string; otherwise the
      // field is a number.
      if (nameField & 0x80000000u) {
        uint32 at = nameField & 0x7FFFFFFF;
        if (uint64(at) + 2 > limit || uint64(at) + 2 + 2 * get16(base + at) > limit)
          return error = "resource name out of bounds", false;
        for (uint32 k = 0; k < get16(base + at); k++) id.name += static_cast<char16_t>(get16(base + at + 2 + 2 * k));
        if (id.name.empty()) return error = "empty resource name", false;
      } else {
        id.id = nameField;
      }
      bool directory = (target & 0x80000000u) != 0;
      // Levels 0 and 1 must point to subdirectories and level 2 to data entries; this also caps
      // recursion at three levels, so a table that points back at itself fails instead of looping.
      if (directory != (level < 2)) return error = "malformed resource directory", false;
      if (level == 0) current.type = id;
      else if (level == 1) current.name = id;
      else current.language = id.id;
      if (directory) {
        if (!walk(target & 0x7FFFFFFF, level + 1)) return false;
        continue;
      }
      if (uint64(target) + 16 > limit) return error = "resource entry out of bounds", false;
      // A data entry holds the data's RVA, length and code page; the RVA becomes a section offset
      // by subtracting the section's RVA, so RVA 0x5040 in a section at 0x5000 reads from byte
      // 0x40.
      uint32 rva = get32(base + target), length = get32(base + target + 4);
      if (rva < s.rva || uint64(rva - s.rva) + length > limit)
        return error = "resource data outside the resource section", false;
      current.codePage = get32(base + target + 8);
      current.data.assign(base + (rva - s.rva), base + (rva - s.rva) + length);
      out.push_back(current);
    }
    return true;
  };
  return walk(0, 0);
}

// Named entries first (in the order given), then numbers in increasing order.
bool idLess(const ResourceId& a, const ResourceId& b) {
  // The order each table needs: named entries before numbered ones, with names compared by UTF-16
  // unit values.
  if (a.name.empty() != b.name.empty()) return !a.name.empty();
  if (!a.name.empty()) return a.name < b.name;
  return a.id < b.id;
}
bool idEqual(const ResourceId& a, const ResourceId& b) { return a.name == b.name && a.id == b.id; }

// The first resource in list order whose type is the number type.
const Resource* find(const std::vector<Resource>& list, uint32 type) {
  for (const Resource& r : list)
    if (r.type.name.empty() && r.type.id == type) return &r;
  return nullptr;
}

// --- icon -------------------------------------------------------------------

bool applyIcon(std::vector<Resource>& resources, const Bytes& ico, std::string& error) {
  // An .ico file starts with a reserved 0, type 1 and a nonzero image count, followed by 16 bytes
  // per image.
  if (ico.size() < 6 || get16(&ico[0]) != 0 || get16(&ico[2]) != 1 || get16(&ico[4]) == 0)
    return error = "not an icon file (.ico)", false;
  uint32 count = get16(&ico[4]);
  if (6 + 16ull * count > ico.size()) return error = "truncated icon directory", false;
  ResourceId group;
  group.id = 100;  // the module loads icon 100
  uint32 language = 0x409;
  // An existing group icon keeps its name and language, so the module still finds it; otherwise
  // 100 and 0x409 are used.
  if (const Resource* old = find(resources, RtGroupIcon)) {
    group = old->name;
    language = old->language;
  }
  // All existing icons and icon groups are removed, so old images cannot remain with numbers that
  // clash with the new ones.
  std::erase_if(resources, [](const Resource& r) {
    return r.type.name.empty() && (r.type.id == RtIcon || r.type.id == RtGroupIcon);
  });
  Resource dir;
  dir.type.id = RtGroupIcon;
  dir.name = group;
  dir.language = language;
  // The group data repeats the file's 6-byte header, then 14 bytes per image where the file has
  // 16: the image offset is replaced by the icon's resource number.
  append16(dir.data, 0);
  append16(dir.data, 1);
  append16(dir.data, count);
  for (uint32 i = 0; i < count; i++) {
    const byte* e = &ico[6 + 16 * i];
    uint64 size = get32(e + 8), offset = get32(e + 12);
    // An image's size must be nonzero, its offset must point past the directory, and it must end
    // inside the file.
    if (size == 0 || offset < 6 + 16ull * count || offset + size > ico.size())
      return error = "icon image " + std::to_string(i + 1) + " lies outside the file", false;
    const byte* image = &ico[offset];
    static const byte kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool png = size >= 8 && std::memcmp(image, kPng, 8) == 0;
    // A non-PNG image must start with a 40-byte bitmap info header, whose size field reads 40.
    if (!png && (size < 40 || get32(image) != 40))
      return error = "icon image " + std::to_string(i + 1) + " is neither PNG nor a bitmap", false;
    // Writers that leave planes and bit count 0 say them in the image.
    uint32 planes = get16(e + 4), bits = get16(e + 6);
    if (planes == 0) planes = 1;
    // For a bitmap, the bit count comes from the header field at byte 14.
    if (bits == 0) bits = png ? 32 : get16(image + 14);
    Resource icon;
    icon.type.id = RtIcon;
    // Icons are numbered 1 to count in file order, and the same numbers end each group entry.
    icon.name.id = i + 1;
    icon.language = language;
    icon.data.assign(image, image + size);
    resources.push_back(std::move(icon));
    // Width, height, colour count and the reserved byte are copied from the file's entry.
    dir.data.insert(dir.data.end(), e, e + 4);
    append16(dir.data, planes);
    append16(dir.data, bits);
    append32(dir.data, static_cast<uint32>(size));
    append16(dir.data, i + 1);
  }
  resources.push_back(std::move(dir));
  return true;
}

// --- version ----------------------------------------------------------------

// One node of a version resource: length, value length, type, key, value,
// children, each part aligned to 4 bytes from the start of the resource.
struct VersionNode {
  std::u16string key;
  uint32 type = 0;  // 1: the value is text (its length counted in characters)
  Bytes value;
  std::vector<VersionNode> children;
};

// Parses one node at p within size bytes; the node's own length field bounds its key, value and
// children, and a depth past 4 fails, so nesting stays bounded.
bool readVersionNode(const byte* p, size_t size, VersionNode& node, int depth) {
  if (size < 6 || depth > 4) return false;
  size_t length = get16(p);
  if (length < 6 || length > size) return false;
  uint32 valueLength = get16(p + 2);
  node.type = get16(p + 4);
  size_t at = 6;
  // The key is a zero-terminated UTF-16 string after the 6-byte header; if no terminator lies
  // inside the node, parsing fails.
  for (;; at += 2) {
    if (at + 2 > length) return false;
    if (get16(p + at) == 0) break;
    node.key += static_cast<char16_t>(get16(p + at));
  }
  at = alignUp(at + 2, 4);
  // Text values count UTF-16 characters and binary values count bytes, so a text length of 4 means
  // 8 bytes.
  size_t valueBytes = node.type == 1 ? 2 * valueLength : valueLength;
  if (at + valueBytes > length) return false;
  node.value.assign(p + at, p + at + valueBytes);
  // Each child starts at the next 4-byte boundary; a child whose length is below 6 fails the
  // recursive call, so the loop always moves forward.
  for (at = alignUp(at + valueBytes, 4); at < length; at = alignUp(at + get16(p + at), 4)) {
    VersionNode child;
    if (!readVersionNode(p + at, length - at, child, depth + 1)) return false;
    node.children.push_back(std::move(child));
  }
  return true;
}

// `out` starts 4-aligned; no padding after the node's last part.
void writeVersionNode(const VersionNode& node, Bytes& out) {
  // The length is written as 0 here and patched at the end, once the node's full size is known.
  size_t start = out.size();
  append16(out, 0);
  // The text value "1.0" with its terminator is 8 bytes and is written with length 4.
  append16(out, static_cast<uint32>(node.type == 1 ? node.value.size() / 2 : node.value.size()));
  append16(out, node.type);
  appendText(out, node.key);
  append16(out, 0);
  padTo(out, 4);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) {
    padTo(out, 4);
    writeVersionNode(child, out);
  }
  // The length covers the node up to its last byte, with no trailing padding; the parent pads
  // before the next child.
  put16(&out[start], static_cast<uint32>(out.size() - start));
}

// The first child with this key, or null.
VersionNode* child(VersionNode& node, const std::u16string& key) {
  for (VersionNode& c : node.children)
    if (c.key == key) return &c;
  return nullptr;
}

// "1.2.3.4" as the two words of the fixed information.
bool parseVersion(const std::string& text, uint32& high, uint32& low) {
  uint32 part[4];
  size_t at = 0;
  for (int i = 0; i < 4; i++) {
    if (i > 0 && (at >= text.size() || text[at++] != '.')) return false;
    size_t digits = 0;
    uint32 v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6)
      v = v * 10 + (text[at++] - '0'), digits++;
    if (digits == 0 || v > 0xFFFF) return false;
    part[i] = v;
  }
  if (at != text.size()) return false;
  high = part[0] << 16 | part[1];
  low = part[2] << 16 | part[3];
  return true;
}

bool applyVersion(std::vector<Resource>& resources, const Branding& branding, std::string& error) {
  // Finds the numbered version resource; when there is none, one is created with fixed information
  // and a Translation entry.
  auto it = std::find_if(resources.begin(), resources.end(),
                         [](const Resource& r) { return r.type.name.empty() && r.type.id == RtVersion; });
  VersionNode root;
  if (it == resources.end()) {
    // A version resource of our own: neutral fixed information, US English
    // strings in UTF-16.
    Resource r;
    r.type.id = RtVersion;
    r.name.id = 1;
    r.language = 0x409;
    resources.push_back(r);
    it = resources.end() - 1;
    root.key = u"VS_VERSION_INFO";
    // The fixed information is 52 bytes: the signature, the structure version, file and product
    // versions at 8 and 16, the flags mask at 24, the OS at 32 and the file type at 36.
    root.value.resize(52, 0);
    put32(&root.value[0], 0xFEEF04BD);
    put32(&root.value[4], 0x10000);
    put32(&root.value[24], 0x3F);
    put32(&root.value[32], 0x40004);  // Windows NT
    put32(&root.value[36], 1);        // an application
    VersionNode translation{u"Translation", 0, {0x09, 0x04, 0xB0, 0x04}, {}};
    root.children.push_back({u"VarFileInfo", 1, {}, {translation}});
  } else if (!readVersionNode(it->data.data(), it->data.size(), root, 0) || root.value.size() < 52 ||
             get32(root.value.data()) != 0xFEEF04BD) {
    // A resource that does not parse, or whose fixed information is shorter than 52 bytes or lacks
    // the signature, is refused rather than rewritten.
    return error = "the module's version resource is malformed", false;
  }
  VersionNode* strings = child(root, u"StringFileInfo");
  if (strings == nullptr) {
    // A new StringFileInfo goes first among the root's children.
    root.children.insert(root.children.begin(), VersionNode{u"StringFileInfo", 1, {}, {}});
    strings = &root.children.front();
  }
  // With no string table at all, one for US English in UTF-16 is added, matching the Translation
  // value written above.
  if (strings->children.empty()) strings->children.push_back({u"040904b0", 1, {}, {}});
  // Each key is set in every existing string table, replacing or adding its string; keys are
  // widened byte by byte, so they are taken as ASCII.
  for (const auto& [key, value] : branding.versionInfo) {
    std::u16string wideKey(key.begin(), key.end()), wideValue;
    if (!utf8To16(value, wideValue)) return error = "the value of " + key + " is not UTF-8", false;
    Bytes text;
    appendText(text, wideValue);
    append16(text, 0);
    for (VersionNode& table : strings->children) {
      VersionNode* s = child(table, wideKey);
      if (s == nullptr) {
        table.children.push_back({wideKey, 1, {}, {}});
        s = &table.children.back();
      }
      s->value = text;
    }
    uint32 high, low;
    // A version that parses as four numbers also sets the fixed information (file version at 8,
    // product version at 16); other text goes only into the strings.
    if ((key == "FileVersion" || key == "ProductVersion") && parseVersion(value, high, low)) {
      size_t at = key == "FileVersion" ? 8 : 16;
      put32(&root.value[at], high);
      put32(&root.value[at + 4], low);
    }
  }
  // The whole resource is serialized again from the parsed tree.
  it->data.clear();
  writeVersionNode(root, it->data);
  return true;
}

// --- manifest ---------------------------------------------------------------

bool applyManifest(std::vector<Resource>& resources, const std::string& level, std::string& error) {
  // Every manifest resource with a requestedExecutionLevel element has its level rewritten;
  // manifests without that element are skipped.
  bool found = false;
  for (Resource& r : resources) {
    if (!r.type.name.empty() || r.type.id != RtManifest) continue;
    std::string text(r.data.begin(), r.data.end());
    static const std::string kElement = "<requestedExecutionLevel";
    size_t at = text.find(kElement);
    size_t end = at == std::string::npos ? at : text.find('>', at);
    if (end == std::string::npos) continue;
    // The attribute "level" (not uiAccess, not a longer name ending in it).
    size_t attr = at + kElement.size();
    // Scans for "level" inside the element and keeps the first match preceded by whitespace, which
    // skips uiAccess and longer names such as xlevel.
    for (;; attr++) {
      attr = text.find("level", attr);
      if (attr == std::string::npos || attr > end)
        return error = "the module's manifest names no execution level", false;
      if (text[attr - 1] == ' ' || text[attr - 1] == '\t' || text[attr - 1] == '\r' || text[attr - 1] == '\n') break;
    }
    // The value runs from the first quote after the attribute to the next matching quote;
    // level="asInvoker" becomes level="requireAdministrator", and the rest of the manifest is
    // unchanged.
    size_t quote = text.find_first_of("\"'", attr);
    size_t close = quote == std::string::npos ? quote : text.find(text[quote], quote + 1);
    if (close == std::string::npos || close > end)
      return error = "the module's manifest names no execution level", false;
    text.replace(quote + 1, close - quote - 1, level);
    r.data.assign(text.begin(), text.end());
    found = true;
  }
  // Fails when no manifest had the element, even if some manifest resources exist.
  if (!found) return error = "the module has no manifest with an execution level", false;
  return true;
}

}  // namespace

// Matches key against the twelve standard string names ignoring ASCII case and returns the
// standard spelling, so "companyname" gives "CompanyName"; any other key gives an empty result.
std::string canonicalVersionKey(const std::string& key) {
  static const char* const kKeys[] = {"Comments",     "CompanyName",    "FileDescription", "FileVersion",
                                      "InternalName", "LegalCopyright", "LegalTrademarks", "OriginalFilename",
                                      "PrivateBuild", "ProductName",    "ProductVersion",  "SpecialBuild"};
  for (const char* k : kKeys) {
    if (std::strlen(k) != key.size()) continue;
    bool same = true;
    // ORing with 0x20 folds ASCII capitals into lower case, and no other character then equals a
    // letter.
    for (size_t i = 0; i < key.size(); i++) same = same && (k[i] | 0x20) == (key[i] | 0x20);
    if (same) return k;
  }
  return "";
}

bool manifestLevelKnown(const std::string& level) {
  return level == "asInvoker" || level == "highestAvailable" || level == "requireAdministrator";
}

// Uses the section whose RVA equals the resource directory's (data directory 2); a directory that
// starts partway into a section is not found.
bool readResources(const Bytes& image, std::vector<Resource>& out, std::string& error) {
  PeImage pe;
  if (!parsePe(image, pe, error)) return false;
  uint32 rva = pe.directoryRva(image, 2);
  for (const Section& s : pe.sections)
    if (rva != 0 && s.rva == rva) return readTree(image, s, pe.directorySize(image, 2), out, error);
  error = "the module has no resource section";
  return false;
}

// Sorts stably by type, name and language, then lays out every directory table breadth first, one
// 16-byte data entry per resource, the name strings, and finally each resource's data at an 8-byte
// boundary.
Bytes buildResourceSection(const std::vector<Resource>& input, uint32 rva) {
  std::vector<const Resource*> list;
  for (const Resource& r : input) list.push_back(&r);
  std::stable_sort(list.begin(), list.end(), [](const Resource* a, const Resource* b) {
    if (!idEqual(a->type, b->type)) return idLess(a->type, b->type);
    if (!idEqual(a->name, b->name)) return idLess(a->name, b->name);
    return a->language < b->language;
  });
  // Directories of the three levels (types; names of a type; languages of
  // a name), each a run of `list`.
  struct Dir {
    size_t first, count;  // entries: runs in `list` (level 0, 1) or resources (level 2)
    std::vector<std::pair<size_t, size_t>> runs;
    int level;
    uint32 offset = 0;
  };
  std::vector<Dir> dirs;
  auto runsOf = [&](size_t first, size_t end, int level) {
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = first; i < end;) {
      size_t j = i + 1;
      // Level 2 never groups, so each resource gets its own language entry.
      while (j < end && (level == 0   ? idEqual(list[j]->type, list[i]->type)
                         : level == 1 ? idEqual(list[j]->name, list[i]->name)
                                      : false))
        j++;
      runs.push_back({i, j});
      i = j;
    }
    return runs;
  };
  // Breadth first: every directory before the data entries and strings.
  dirs.push_back({0, list.size(), runsOf(0, list.size(), 0), 0});
  // Each run in a level 0 or 1 table appends a child table for the next level, in run order, so a
  // run's child can be found later just by counting runs.
  for (size_t d = 0; d < dirs.size(); d++) {
    if (dirs[d].level == 2) continue;
    for (auto [a, b] : dirs[d].runs) dirs.push_back({a, b - a, runsOf(a, b, dirs[d].level + 1), dirs[d].level + 1});
  }
  // Example: icons 1 and 2 of one type plus one group icon give six tables: the root (2 entries,
  // 32 bytes at 0), name tables at 32 and 64, and language tables at 88, 112 and 136, so entries
  // is 160 and the strings start at 208.
  uint32 offset = 0;
  for (Dir& d : dirs) {
    d.offset = offset;
    offset += 16 + 8 * static_cast<uint32>(d.runs.size());
  }
  const uint32 entries = offset;
  offset += 16 * static_cast<uint32>(list.size());
  // Strings of named types and names, each once per directory entry.
  Bytes strings;
  // Gets one slot per level 0 or 1 run, named or not, so the table pass can index it with a single
  // counter; numbered ids add no bytes.
  std::vector<uint32> stringAt;  // per (directory, run) of levels 0 and 1, in order
  for (const Dir& d : dirs) {
    if (d.level == 2) continue;
    for (auto [a, b] : d.runs) {
      const ResourceId& id = d.level == 0 ? list[a]->type : list[a]->name;
      stringAt.push_back(offset + static_cast<uint32>(strings.size()));
      if (id.name.empty()) continue;
      // Each name is its length in UTF-16 units followed by the units, with no terminator.
      append16(strings, static_cast<uint32>(id.name.size()));
      appendText(strings, id.name);
    }
  }
  Bytes out(offset, 0);
  out.insert(out.end(), strings.begin(), strings.end());
  std::vector<uint32> dataAt(list.size());
  for (size_t i = 0; i < list.size(); i++) {
    // Each resource's data starts 8-aligned within the section.
    padTo(out, 8);
    dataAt[i] = static_cast<uint32>(out.size());
    out.insert(out.end(), list[i]->data.begin(), list[i]->data.end());
  }
  // The tables, now that every offset is known.
  size_t child = 1, string = 0;
  for (const Dir& d : dirs) {
    byte* t = &out[d.offset];
    uint32 named = 0;
    for (size_t r = 0; r < d.runs.size(); r++) {
      const Resource& first = *list[d.runs[r].first];
      const ResourceId& id = d.level == 0 ? first.type : first.name;
      byte* e = t + 16 + 8 * r;
      if (d.level == 2) {
        // A language entry gives its language and points to its data entry, which holds the RVA
        // (section RVA plus offset), the size and the code page.
        put32(e, first.language);
        size_t index = d.runs[r].first;
        put32(e + 4, entries + 16 * static_cast<uint32>(index));
        byte* data = &out[entries + 16 * index];
        put32(data, rva + dataAt[index]);
        put32(data + 4, static_cast<uint32>(first.data.size()));
        put32(data + 8, first.codePage);
        continue;
      }
      uint32 nameAt = stringAt[string++];
      // The sort puts named entries first in each table, so this count is the named count at byte
      // 12 and the rest is the numbered count at byte 14.
      if (!id.name.empty()) named++;
      put32(e, id.name.empty() ? id.id : (nameAt | 0x80000000u));
      // The high bit marks a string offset in the name field and a subdirectory in the target
      // field.
      put32(e + 4, dirs[child++].offset | 0x80000000u);
    }
    put16(t + 12, named);
    put16(t + 14, static_cast<uint32>(d.runs.size()) - named);
  }
  padTo(out, 4);
  return out;
}

// Applies the icon, then the version, then the manifest, each only when requested; the first
// failure stops the rest and leaves resources partly changed.
bool applyBranding(std::vector<Resource>& resources, const Bytes& icon, const Branding& branding, std::string& error) {
  if (!branding.iconPath.empty() && !applyIcon(resources, icon, error)) {
    error = branding.iconPath + ": " + error;
    return false;
  }
  if (!branding.versionInfo.empty() && !applyVersion(resources, branding, error)) return false;
  if (!branding.manifestLevel.empty() && !applyManifest(resources, branding.manifestLevel, error)) return false;
  return true;
}

// Rebuilds the image with a resource section sized to the changed resources; this requires the
// resources to be the last section data in the file, followed at most by the relocations, which
// are moved to make room.
bool brandImage(Bytes& image, const Bytes& icon, const Branding& branding, std::string& error) {
  PeImage pe;
  if (!parsePe(image, pe, error)) return false;
  const uint32 rva = pe.directoryRva(image, 2);
  auto rsrc =
      std::find_if(pe.sections.begin(), pe.sections.end(), [&](const Section& s) { return rva != 0 && s.rva == rva; });
  if (rsrc == pe.sections.end()) return error = "the module has no resource section", false;
  std::vector<Resource> resources;
  if (!readTree(image, *rsrc, pe.directorySize(image, 2), resources, error)) return false;
  if (!applyBranding(resources, icon, branding, error)) return false;

  // Only the relocation section may follow, and nothing may lie in the file
  // after the resources but the sections that follow and the overlay.
  const size_t index = rsrc - pe.sections.begin();
  for (size_t i = 0; i < pe.sections.size(); i++) {
    const Section& s = pe.sections[i];
    // Any section after the resources must be the one at the relocation directory's RVA (data
    // directory 5).
    if (i > index && s.rva != pe.directoryRva(image, 5))
      return error = "a section other than the relocations follows the resources", false;
    if (i < index && s.rawSize != 0 && uint64(s.rawPointer) + s.rawSize > rsrc->rawPointer)
      return error = "the resource section is not at the end of the file", false;
    if (i > index && s.rawSize != 0 && s.rawPointer < uint64(rsrc->rawPointer) + rsrc->rawSize)
      return error = "the sections after the resources overlap them", false;
  }
  // Every directory except resources, certificates and relocations must lie before the resource
  // section, because everything from that section on moves.
  for (uint32 d = 0; d < pe.directoryCount; d++)
    if (d != 2 && d != 4 && d != 5 && pe.directoryRva(image, d) >= rsrc->rva)
      return error = "a data directory lies beyond the resources", false;
  uint64 imageEnd = 0;
  for (const Section& s : pe.sections)
    if (s.rawSize != 0) imageEnd = std::max<uint64>(imageEnd, uint64(s.rawPointer) + s.rawSize);
  uint64 overlayEnd = image.size();
  // The certificate directory holds a file offset, not an RVA; the table must lie after all
  // section data, and the copied overlay ends where it begins.
  if (uint32 certificates = pe.directoryRva(image, 4)) {
    if (certificates < imageEnd || certificates > image.size())
      return error = "the certificate table lies inside the image", false;
    overlayEnd = certificates;
  }

  Bytes section = buildResourceSection(resources, rsrc->rva);
  // The output begins with the file up to the resource data, headers included, so section headers
  // and directories are patched in out.
  Bytes out(image.begin(), image.begin() + rsrc->rawPointer);
  // Sets a section's header in out to the new virtual size and RVA and to the data size rounded up
  // to the file alignment, appends the data plus zero padding, and points the raw pointer at it,
  // or at 0 when the data is empty.
  auto place = [&](const Section& s, const Bytes& data, uint32 newRva, uint32 virtualSize) {
    byte* h = &out[s.header];
    uint32 rawSize = data.empty() ? 0 : static_cast<uint32>(alignUp(data.size(), pe.fileAlignment));
    put32(h + 8, virtualSize);
    put32(h + 12, newRva);
    put32(h + 16, rawSize);
    put32(h + 20, rawSize ? static_cast<uint32>(out.size()) : 0);
    out.insert(out.end(), data.begin(), data.end());
    out.resize(out.size() + (rawSize - data.size()), 0);
    return rawSize;
  };
  const uint32 oldRaw = rsrc->rawSize;
  const uint32 newRaw = place(*rsrc, section, rsrc->rva, static_cast<uint32>(section.size()));
  // The next section starts where the new resources end, rounded to the section alignment:
  // resources at 0x6000 growing to 0x1234 bytes with 0x1000 alignment put the relocations at
  // 0x8000.
  uint64 next = alignUp(uint64(rsrc->rva) + section.size(), pe.sectionAlignment);
  uint64 imageSize = next;
  for (size_t i = index + 1; i < pe.sections.size(); i++) {
    const Section& s = pe.sections[i];
    Bytes data;
    if (s.rawSize != 0) data.assign(image.begin() + s.rawPointer, image.begin() + s.rawPointer + s.rawSize);
    if (next > 0xFFFFFFFFu - s.virtualSize) return error = "the image grows too large", false;
    place(s, data, static_cast<uint32>(next), s.virtualSize);
    // The relocation directory's RVA follows the moved section.
    put32(&out[pe.directories + 8 * 5], static_cast<uint32>(next));
    // SizeOfImage reaches the aligned end of the last section, using the raw size when the virtual
    // size is 0.
    imageSize = alignUp(next + (s.virtualSize ? s.virtualSize : s.rawSize), pe.sectionAlignment);
    next = imageSize;
  }
  // Overlay bytes from the end of the old section data up to the certificate table, or to the
  // file's end, follow the rewritten sections.
  out.insert(out.end(), image.begin() + imageEnd, image.begin() + overlayEnd);
  put32(&out[pe.directories + 8 * 2 + 4], static_cast<uint32>(section.size()));
  // The certificate table is not copied, so its directory entry is cleared.
  if (pe.directoryCount > 4) {
    put32(&out[pe.directories + 8 * 4], 0);
    put32(&out[pe.directories + 8 * 4 + 4], 0);
  }
  // SizeOfImage at 56 and SizeOfInitializedData at 8 take the new sizes, the latter shifted by the
  // change in the resource section's raw size; the checksum is written last because it covers
  // every other byte.
  put32(&out[pe.optional + 56], static_cast<uint32>(imageSize));
  put32(&out[pe.optional + 8], get32(&out[pe.optional + 8]) - oldRaw + newRaw);
  put32(&out[pe.checksumAt()], peChecksum(out.data(), out.size(), pe.checksumAt()));
  image.swap(out);
  return true;
}

namespace {

// The running sum of the checksum: 16-bit words added with their carries
// folded back in; the checksum field itself counts as zero.
struct ChecksumSum {
  // The sum stays within 16 bits plus a carry, since each addition's carry is folded back at once.
  uint32 sum = 0;
  void add(const byte* data, size_t size, uint64 at, uint64 checksumAt) {
    for (size_t i = 0; i < size; i += 2, at += 2) {
      // at is the file offset of data[i], so the checksum field is zeroed correctly across chunked
      // calls; every chunk but the last must be even in length, and a lone final byte is the low
      // half of its word.
      uint32 lo = data[i], hi = i + 1 < size ? data[i + 1] : 0;
      if (at >= checksumAt && at < checksumAt + 4) lo = 0;
      if (at + 1 >= checksumAt && at + 1 < checksumAt + 4) hi = 0;
      sum += lo | hi << 8;
      sum = (sum & 0xFFFF) + (sum >> 16);
    }
  }
};

}  // namespace

// The PE checksum is the folded sum of all 16-bit words plus the file size.
uint32 peChecksum(const byte* data, size_t size, size_t checksumAt) {
  ChecksumSum s;
  s.add(data, size, 0, checksumAt);
  return s.sum + static_cast<uint32>(size);
}

// Recomputes a file's checksum in place, reading it in 1 MiB chunks; returns false when the file
// cannot be read, does not start with MZ, or has its checksum field outside the first 4096 bytes.
bool updateFileChecksum(const std::string& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  Bytes head(4096);
  // A file shorter than the buffer makes read fail, but it is still used when at least 0x40 bytes
  // came in.
  if (!f.read(reinterpret_cast<char*>(head.data()), head.size()) && f.gcount() < 0x40) return false;
  head.resize(static_cast<size_t>(f.gcount()));
  f.clear();
  if (head[0] != 'M' || head[1] != 'Z') return false;
  // The checksum field is 64 bytes into the optional header, which starts 24 bytes after the PE
  // signature's offset.
  uint64 checksumAt = uint64(get32(&head[0x3C])) + 24 + 64;
  if (checksumAt + 4 > head.size()) return false;
  f.seekg(0);
  ChecksumSum s;
  Bytes buffer(1 << 20);
  uint64 offset = 0;
  while (f.read(reinterpret_cast<char*>(buffer.data()), buffer.size()) || f.gcount() > 0) {
    size_t got = static_cast<size_t>(f.gcount());
    s.add(buffer.data(), got, offset, checksumAt);
    offset += got;
  }
  // clear resets the end-of-file state left by the read loop, so the seek and the write can take
  // effect.
  f.clear();
  byte value[4];
  put32(value, s.sum + static_cast<uint32>(offset));
  f.seekp(static_cast<std::streamoff>(checksumAt));
  f.write(reinterpret_cast<const char*>(value), 4);
  return static_cast<bool>(f.flush());
}

// kind is the description from moduleKind, and branding is refused unless it names a Windows
// module; the result is one of the tool's exit codes.
int brandModule(Bytes& module, const char* kind, const Branding& branding) {
  if (std::strstr(kind, "Windows") == nullptr) {
    std::fprintf(stderr, "vekpack: --icon, --version-info and --manifest-level need a Windows module, not a %s\n",
                 kind);
    return PackUsageError;
  }
  Bytes icon;
  if (!branding.iconPath.empty()) {
    std::ifstream in(branding.iconPath, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "vekpack: cannot read the icon %s\n", branding.iconPath.c_str());
      return PackIoError;
    }
    // The icon file is read whole here, and brandImage checks its contents.
    icon.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string error;
  if (!brandImage(module, icon, branding, error)) {
    std::fprintf(stderr, "vekpack: %s\n", error.c_str());
    return PackUsageError;
  }
  return PackOk;
}

}  // namespace vekpack
