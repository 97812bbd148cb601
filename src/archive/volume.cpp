// Multi-volume archives: volume names and the switch to the next volume.
#include "archive/volume.h"

#include <cstring>

#include "archive/archive.h"
#include "os/os.h"
#include "platform/charset.h"
#include "platform/path.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"
#include "unpack/unpack_version.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The extension (text after the last '.' of the name part), or null.
char* findExtension(char* name) {
  char* dot = strrchr(pointToName(name), '.');
  return dot != nullptr ? dot + 1 : nullptr;
}

// Replaces the text from `at` on by `text` when the result fits the buffer.
void replaceTail(char* name, char* at, const char* text) {
  if (size_t(at - name) + strlen(text) < size_t(kNameSize)) strcpy(at, text);
}

// Only plain files are volumes: a pipe or device named like the next volume
// is not opened (opening a FIFO for reading would wait for a writer).
bool openVolume(Archive& archive, const char* name) { return os::isRegularFileA(name) && archive.open(name, nullptr); }

}  // namespace

size_t volumeNumberPosition(const char* name) {
  // Only the name part counts: a digit in a folder name is not a volume
  // number. A name part without digits gives its length (no position).
  size_t base = size_t(pointToName(name) - name);
  size_t length = strlen(name);
  size_t last = length;
  while (last > base && !isDigit(name[last - 1])) last--;
  if (last == base) return length;
  last--;
  size_t first = last;
  while (first > base && isDigit(name[first])) first--;
  const char* firstDot = strchr(name + base, '.');
  for (size_t pos = first; pos > base && name[pos] != '.'; pos--) {
    if (isDigit(name[pos])) {
      if (firstDot != nullptr && firstDot < name + pos) return pos;
      break;
    }
  }
  return last;
}

bool nextVolumeName(char* name, bool oldNumbering) {
  char* ext = findExtension(name);
  if (ext == nullptr) {
    size_t length = strlen(name);
    if (length + 4 >= size_t(kNameSize)) return false;
    strcpy(name + length, ".vek");
    ext = name + length + 1;
  }
  if (*ext == 0 || compareNoCase(ext, "exe") == 0 || compareNoCase(ext, "sfx") == 0) replaceTail(name, ext, "vek");

  if (!oldNumbering) {
    size_t length = strlen(name);
    size_t p = volumeNumberPosition(name);
    if (p == length) {
      // No number in the name part: this is the first volume under a name
      // of its own (a renamed name.part1.exe), so the next one is
      // name.part2 with the extension.
      char* dot = ext - 1;
      size_t tail = strlen(dot);
      if (length + 6 >= size_t(kNameSize)) return false;
      memmove(dot + 6, dot, tail + 1);
      memcpy(dot, ".part2", 6);
      return true;
    }
    size_t base = size_t(pointToName(name) - name);
    for (;;) {
      if (name[p] != '9') {
        name[p]++;
        return true;
      }
      name[p] = '0';
      if (p == base || !isDigit(name[p - 1])) {
        // One more digit: the rest of the name moves one place right. A name
        // that cannot grow has no next volume (leaving the zeros would reuse
        // the name of an earlier one).
        if (length + 1 >= size_t(kNameSize)) return false;
        memmove(name + p + 1, name + p, length - p + 1);
        name[p] = '1';
        return true;
      }
      p--;
    }
  }

  if (ext[0] == 0 || !isDigit(ext[1]) || !isDigit(ext[2])) {
    if (ext[0] == 0) return false;
    size_t at = size_t(ext + 1 - name);
    if (at + 2 >= size_t(kNameSize)) return false;
    replaceTail(name, ext + 1, "00");
    return true;
  }
  // The first character of the extension carries: digits go on to 'A' after
  // '9', letters end at 'Z' or 'z'. Past those there is no next name, so the
  // numbering never comes back to a name it has used.
  char* p = ext + 2;
  while (p > ext && *p == '9') p--;
  if (p > ext) {
    (*p)++;
    for (char* q = p + 1; q <= ext + 2; q++) *q = '0';
    return true;
  }
  char c = *p;
  char next;
  if (c >= '0' && c <= '8') next = char(c + 1);
  else if (c == '9') next = 'A';
  else if ((c >= 'A' && c < 'Z') || (c >= 'a' && c < 'z')) next = char(c + 1);
  else return false;
  *p = next;
  ext[1] = '0';
  ext[2] = '0';
  return true;
}

bool switchVolume(Archive& archive, bool* continuationMissing) {
  const int type = archive.currentType;
  const FileHeader& h = type == SubBlock ? archive.subHeader : archive.fileHeader;
  const bool split = (type == FileBlock || type == SubBlock) && (h.flags & FileContinuesAfter) != 0;

  const int64 pos = archive.tell();
  char oldName[kNameSize];
  copyText(oldName, archive.getName(), sizeof(oldName));
  archive.close();

  char next[kNameSize];
  copyText(next, oldName, sizeof(next));
  bool hasNext = nextVolumeName(next, (archive.mainHeader.flags & MainNameNumbering) == 0);

  bool opened = hasNext && openVolume(archive, next);
  if (!opened) {
    // A set named by extension numbering is tried once before asking.
    char alt[kNameSize];
    copyText(alt, oldName, sizeof(alt));
    if (nextVolumeName(alt, true) && openVolume(archive, alt)) {
      copyText(next, alt, sizeof(next));
      opened = true;
    }
  }
  // Without a next name in the scheme there is nothing to ask for.
  while (!opened && hasNext) {
    if (!ui().askNextVolume(next)) break;
    opened = openVolume(archive, next);
  }
  if (!opened) {
    ui().logError(oldName, ui().loadText(kTextVolumeAbsent));
    if (archive.open(oldName, nullptr)) archive.seek(pos, fromStart);
    return false;
  }

  archive.checkArchive(true);
  char line[kNameSize + 256];
  formatText(line, sizeof(line), ui().loadText(kTextExtractingFrom), pointToName(next));
  ui().logInfo(line);

  size_t found = split ? archive.searchBlock(type) : archive.readHeader();
  if (archive.currentType == FileBlock && found != 0) {
    normalizeAttributes(archive.fileHeader);
    archive.seek(int64(archive.nextBlockPos - archive.fileHeader.fullPackSize), fromStart);
  }
  if (continuationMissing != nullptr) *continuationMissing = split && found == 0;
  return true;
}
