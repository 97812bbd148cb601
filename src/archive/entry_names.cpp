// Entry names: UTF-8 and encoded UTF-16 forms, separators, folder flags.
#include "archive/entry_names.h"

#include <cstring>

#include "archive/block_headers.h"
#include "platform/byte_order.h"
#include "platform/charset.h"
#include "platform/path.h"
#include "unpack/unpack_version.h"

// The first encoded byte is the high byte for opcode 1 and for corrected runs. Each following
// flags byte supplies four 2-bit opcodes, read from the top bits down, each taking its operands
// from the bytes that follow.
void decodeWideName(const byte* field, size_t fieldSize, const byte* enc, size_t encSize, wchar* out, size_t capacity) {
  if (capacity == 0) return;
  size_t pos = 0;
  if (encSize > 0) {
    size_t in = 0;
    uint32 high = enc[in++];
    uint32 flags = 0;
    int bitsLeft = 0;
    auto narrowAt = [&](size_t i) -> uint32 { return i < fieldSize ? field[i] : 0; };
    while (in < encSize && pos < capacity) {
      if (bitsLeft == 0) {
        flags = enc[in++];
        bitsLeft = 8;
      }
      switch (flags >> 6) {
        case 0:
          if (in >= encSize) break;
          out[pos++] = enc[in++];
          break;
        case 1:
          if (in >= encSize) break;
          out[pos++] = static_cast<wchar>(high << 8 | enc[in++]);
          break;
        case 2:
          // Opcode 2 needs two bytes; with only one left, `in` jumps to the end so the loop stops.
          if (in + 1 >= encSize) {
            in = encSize;
            break;
          }
          out[pos++] = static_cast<wchar>(load16le(enc + in));
          in += 2;
          break;
        // Copies a run from the narrow text at the same position. For example, a length byte of
        // 0x03 copies 5 units unchanged, and 0x83 copies 5 units with the correction byte added
        // and the high byte on top.
        case 3: {
          if (in >= encSize) break;
          uint32 length = enc[in++];
          if (length & 0x80) {
            if (in >= encSize) break;
            uint32 correction = enc[in++];
            for (length = (length & 0x7F) + 2; length > 0 && pos < capacity; length--, pos++)
              out[pos] = static_cast<wchar>(high << 8 | ((narrowAt(pos) + correction) & 0xFF));
          } else {
            for (length += 2; length > 0 && pos < capacity; length--, pos++)
              out[pos] = static_cast<wchar>(narrowAt(pos));
          }
          break;
        }
      }
      flags = (flags << 2) & 0xFF;
      bitsLeft -= 2;
    }
  }
  // When the output is full, the last unit is overwritten so the result stays terminated.
  if (pos < capacity) out[pos] = 0;
  else out[capacity - 1] = 0;
}

void convertNames(FileHeader& h, const byte* field, size_t fieldSize) {
  h.wideName[0] = 0;
  if (h.flags & FileUnicodeName) {
    size_t narrowLength = std::strlen(reinterpret_cast<const char*>(field));
    // If no zero byte occurs inside the field, the whole field is taken as UTF-8; otherwise the
    // encoded form starts after the first zero.
    if (narrowLength == fieldSize) {
      // UTF-8 form: the narrow name is its ANSI form, kept in OEM like
      // every narrow name inside the reader.
      utf8ToWide(reinterpret_cast<const char*>(field), h.wideName, kNameSize);
      char ansi[kNameSize];
      // If the conversion fails, h.name is left unchanged.
      if (wideToAnsi(h.wideName, ansi, kNameSize)) {
        ansi[kNameSize - 1] = 0;
        ansiToOem(ansi, h.name);
      }
    } else {
      decodeWideName(field, fieldSize, field + narrowLength + 1, fieldSize - narrowLength - 1, h.wideName, kNameSize);
    }
    // If decoding produced no wide name, the Unicode flag is dropped so later steps use only the
    // narrow name.
    if (h.wideName[0] == 0) h.flags &= static_cast<uint16>(~FileUnicodeName);
  }

  // Entries older than version 2.0 mark folders only with attribute 0x10.
  if (h.unpackVersion < kUnpackVersion20 && (h.attributes & 0x10)) h.flags |= FileDirectoryMask;
  if (h.hostOs >= 6) h.attributes = isDirectory(h) ? 0x10 : 0x20;

  // Separators; the narrow scan steps over two-byte characters so that a
  // trail byte equal to '/' or '\' stays as it is.
  for (char* p = h.name; *p != 0; p = nextChar(p))
    if (*p == '/') *p = '\\';
  for (wchar* p = h.wideName; *p != 0; p++)
    if (*p == u'/') *p = u'\\';
}

void safeEntryNames(const char* ansiName, const wchar* wideName, char* safeName, wchar* safeWide) {
  char narrow[kNameSize];
  size_t n = 0;
  // Copies at most kNameSize - 1 characters, so longer names are truncated.
  for (; ansiName[n] != 0 && n + 1 < kNameSize; n++) narrow[n] = ansiName[n];
  narrow[n] = 0;
  safeWide[0] = 0;
  if (wideName != nullptr && wideName[0] != 0) {
    sanitizePath(wideName, safeWide);
    char converted[kNameSize];
    // The converted name replaces the narrow one only if the conversion succeeds and isNameUsable
    // accepts it.
    if (wideToAnsi(safeWide, converted, kNameSize) && isNameUsable(converted)) strcpy(narrow, converted);
  }
  sanitizePath(narrow, safeName);
}
