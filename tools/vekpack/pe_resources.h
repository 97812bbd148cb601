// Branding of a Windows installer: vekpack rewrites the resources of its copy
// of the module (--icon, --version-info, --manifest-level) before the
// archive is attached.
//
// The resource section is read into a flat list, changed, and written anew
// at the same address. When it grows or shrinks, the sections after it move
// (only the base relocation section may follow it: nothing else in the image
// refers to where that one lies), and the section sizes, the data
// directories, SizeOfImage, SizeOfInitializedData and the checksum follow.
// A certificate table of a signed module is dropped: a changed module's
// signature would no longer verify.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vekpack/builder.h"

namespace vekpack {

// What an installer author asked for; empty fields leave the module's own.
struct Branding {
  std::string iconPath;  // a .ico file: replaces the module's icon
  // Version strings (key, UTF-8 value), keys as canonicalVersionKey gives them.
  std::vector<std::pair<std::string, std::string>> versionInfo;
  std::string manifestLevel;  // asInvoker, highestAvailable or requireAdministrator

  bool any() const { return !iconPath.empty() || !versionInfo.empty() || !manifestLevel.empty(); }
};

// The standard version key spelled as `key` is (any case), or "" for none.
std::string canonicalVersionKey(const std::string& key);
bool manifestLevelKnown(const std::string& level);

// A resource name or type: a number, or a string when `name` is not empty.
struct ResourceId {
  uint32 id = 0;
  std::u16string name;
};

struct Resource {
  ResourceId type;
  ResourceId name;
  uint32 language = 0;
  uint32 codePage = 0;
  Bytes data;
};

// Resource types the branding touches.
enum : uint32 { RtIcon = 3, RtGroupIcon = 14, RtVersion = 16, RtManifest = 24 };

// The resources of a PE image; false with `error` set when the image or its
// resource section is malformed.
bool readResources(const Bytes& image, std::vector<Resource>& out, std::string& error);
// A resource section holding `resources`, to be placed at `rva`.
Bytes buildResourceSection(const std::vector<Resource>& resources, uint32 rva);

// The resource changes alone: icon file bytes (empty: none), version
// strings, manifest level (empty: none). False with a one-line `error`.
bool applyBranding(std::vector<Resource>& resources, const Bytes& icon, const Branding& branding, std::string& error);

// Rewrites the PE image `image` in place with the branding (the icon given
// as the bytes of the .ico file). False with a one-line `error`, `image`
// then unchanged.
bool brandImage(Bytes& image, const Bytes& icon, const Branding& branding, std::string& error);

// The PE checksum of `size` bytes whose checksum field is at `checksumAt`.
uint32 peChecksum(const byte* data, size_t size, size_t checksumAt);
// Sets the checksum of the PE file at `path` over all of its bytes, the
// archive after the module included (it is part of the file Windows maps).
bool updateFileChecksum(const std::string& path);

// vekpack's step: brands `module` (of the kind moduleKind named) as
// `branding` says, printing any problem. Returns an exit code (PackResult).
int brandModule(Bytes& module, const char* kind, const Branding& branding);

}  // namespace vekpack
