// Multi-volume archives: volume names and the switch to the next volume.
#include "archive/volume.h"

#include <cstring>

#include "archive/archive.h"
#include "extract/data_io.h"
#include "platform/charset.h"
#include "platform/path.h"
#include "shell/ui_hooks.h"

namespace {

enum : int {
  kTextPackedCrcFailed = 114,
  kTextVolumeAbsent = 119,
  kTextExtractingFrom = 121,
};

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

}  // namespace

size_t volumeNumberPosition(const char* name) {
  size_t length = strlen(name);
  if (length == 0) return 0;
  size_t last = length - 1;
  while (last > 0 && !isDigit(name[last])) last--;
  size_t first = last;
  while (first > 0 && isDigit(name[first])) first--;
  const char* firstDot = strchr(pointToName(name), '.');
  for (size_t pos = first; pos > 0 && name[pos] != '.'; pos--) {
    if (isDigit(name[pos])) {
      if (firstDot != nullptr && firstDot < name + pos) return pos;
      break;
    }
  }
  return last;
}

void nextVolumeName(char* name, bool oldNumbering) {
  char* ext = findExtension(name);
  if (ext == nullptr) {
    size_t length = strlen(name);
    if (length + 4 >= size_t(kNameSize)) return;
    strcpy(name + length, ".vek");
    ext = name + length + 1;
  }
  if (*ext == 0 || compareNoCase(ext, "exe") == 0 || compareNoCase(ext, "sfx") == 0) replaceTail(name, ext, "vek");

  if (!oldNumbering) {
    size_t p = volumeNumberPosition(name);
    for (;;) {
      if (name[p] != '9') {
        name[p]++;
        return;
      }
      name[p] = '0';
      if (p == 0 || !isDigit(name[p - 1])) {
        // One more digit: the rest of the name moves one place right.
        size_t length = strlen(name);
        if (length + 1 >= size_t(kNameSize)) return;
        memmove(name + p + 1, name + p, length - p + 1);
        name[p] = '1';
        return;
      }
      p--;
    }
  }

  if (ext[0] == 0 || !isDigit(ext[1]) || !isDigit(ext[2])) {
    if (ext[0] != 0) replaceTail(name, ext + 1, "00");
    return;
  }
  for (char* p = ext + 2;; p--) {
    if (*p != '9') {
      (*p)++;
      return;
    }
    if (p == ext) {
      *p = 'A';
      return;
    }
    *p = '0';
  }
}

bool switchVolume(Archive& archive, DataIO* pipeline, char command) {
  (void)command;
  const int type = archive.currentType;
  FileHeader& h = type == SubBlock ? archive.subHeader : archive.fileHeader;
  const bool split = (type == FileBlock || type == SubBlock) && (h.flags & FileContinuesAfter) != 0;

  // The finished part's packed data against the CRC its header stores.
  if (pipeline != nullptr && split && h.unpackVersion >= 20 && h.fileCrc != 0xFFFFFFFF &&
      pipeline->packedCrc != ~h.fileCrc) {
    ui().logError(archive.getName(), ui().loadText(kTextPackedCrcFailed), h.name);
  }

  const int64 pos = archive.tell();
  char oldName[kNameSize];
  copyText(oldName, archive.getName(), sizeof(oldName));
  archive.close();

  char next[kNameSize];
  copyText(next, oldName, sizeof(next));
  nextVolumeName(next, (archive.mainHeader.flags & MainNameNumbering) == 0);

  bool opened = archive.open(next, nullptr);
  if (!opened) {
    // A set named by extension numbering is tried once before asking.
    char alt[kNameSize];
    copyText(alt, oldName, sizeof(alt));
    nextVolumeName(alt, true);
    if (archive.open(alt, nullptr)) {
      copyText(next, alt, sizeof(next));
      opened = true;
    }
  }
  while (!opened) {
    if (!ui().askNextVolume(next)) break;
    opened = archive.open(next, nullptr);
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

  if (pipeline != nullptr) {
    if (split && found == 0) {
      // The volume holds no continuation: the entry's data ends here and
      // its CRC check reports it.
      pipeline->continuesInNextVolume = false;
      pipeline->packedLeft = 0;
    } else {
      pipeline->continuesInNextVolume = (h.flags & FileContinuesAfter) != 0;
      pipeline->packedLeft = h.fullPackSize;
    }
    pipeline->archiveSize = uint64(archive.length());
    pipeline->packedRead = 0;
    pipeline->packedCrc = 0xFFFFFFFF;
  }
  return true;
}
