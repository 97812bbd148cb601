// ArchiveBuilder: block layout, CRCs and the optional fields of the Vek
// format, written in the order the reader decodes them.
#include "vekpack/builder.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/crc32.h"
#include "platform/utf8.h"

namespace vekpack {

namespace {

// Appends the low byte of v; put16 and put32 build on it, little-endian.
void put8(Bytes& b, uint32 v) { b.push_back(static_cast<byte>(v)); }
void put16(Bytes& b, uint32 v) {
  put8(b, v);
  put8(b, v >> 8);
}
void put32(Bytes& b, uint32 v) {
  put16(b, v);
  put16(b, v >> 16);
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Remainder bytes: byte j holds bits 8 * (j + 3 - c) and up, so the fewest
// bytes are the ones that keep the low zero bytes out.
int remainderByteCount(uint32 remainder) {
  // For example, 0x123400 has a zero low byte but nonzero low 16 bits, so it takes 2 bytes;
  // 0x120000 takes 1, and 0 takes none.
  if (remainder == 0) return 0;
  if ((remainder & 0xFFFF) == 0) return 1;
  if ((remainder & 0xFF) == 0) return 2;
  return 3;
}

// Writes the mode word, one 4-bit nibble per time with mtime in the top nibble (bit 3 present, bit
// 2 odd second, bits 0-1 remainder byte count). Then, for each present time, it writes its DOS
// time and remainder bytes; mtime's own DOS time is skipped.
void putExtendedTimes(Bytes& b, const ExtendedTimes& t) {
  const ExtTime* times[4] = {&t.mtime, &t.ctime, &t.atime, &t.arctime};
  uint16 mode = 0;
  int counts[4] = {};
  for (int i = 0; i < 4; i++) {
    const ExtTime& e = *times[i];
    if (!e.present) continue;
    // remainderBytes can force the count; otherwise the count is the fewest bytes that hold the
    // remainder. Only the low two bits of the count reach the mode word and the data.
    counts[i] = e.remainderBytes ? *e.remainderBytes : remainderByteCount(e.remainder);
    // For example, mtime present with an odd second and 2 remainder bytes gives 8|4|2 = 0xE,
    // shifted to 0xE000.
    int m = 8 | (e.oddSecond ? 4 : 0) | (counts[i] & 3);
    mode |= static_cast<uint16>(m << (12 - 4 * i));
  }
  // When modeWord is set it replaces the computed mode, but the fields after it still follow the
  // computed presence and counts.
  put16(b, t.modeWord ? *t.modeWord : mode);
  for (int i = 0; i < 4; i++) {
    const ExtTime& e = *times[i];
    if (!e.present) continue;
    if (i != 0) put32(b, e.dosTime);
    int c = counts[i] & 3;
    // A count of c writes the top c of the three bytes: c = 1 writes only bits 16-23, and c = 3
    // writes bits 0-23.
    for (int j = 0; j < c; j++) put8(b, e.remainder >> (8 * (j + 3 - c)));
  }
}

}  // namespace

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Packs seconds halved into bits 0-4, minutes into 5-10, hours into 11-15, the day into 16-20, the
// month into 21-24 and years since 1980 from bit 25; a second of 59 is stored as 29. Values are
// not range-checked, so one out of range spills into its neighbours.
uint32 makeDosTime(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32>(second / 2) | static_cast<uint32>(minute) << 5 | static_cast<uint32>(hour) << 11 |
         static_cast<uint32>(day) << 16 | static_cast<uint32>(month) << 21 | static_cast<uint32>(year - 1980) << 25;
}

// Returns the low 16 bits of the complemented CRC-32 begun from all ones.
uint16 crc16Of(const byte* data, size_t size) { return static_cast<uint16>(~crc32(0xFFFFFFFFu, data, size) & 0xFFFF); }

// Joins a high surrogate with a following low one into one code point: D834 DD1E gives 0x10000 +
// (0x34 << 10) + 0x11E = 0x1D11E. A surrogate without its partner is passed to writeUtf8 alone,
// and out grows by the count writeUtf8 returns.
std::string toUtf8(const std::u16string& wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); i++) {
    uint32 c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      i++;
    }
    char bytes[4];
    out.append(bytes, size_t(writeUtf8(c, bytes)));
  }
  return out;
}

// Writes one byte for `high`, then ops in groups of four, each group led by a flag byte holding
// 2-bit op codes from the top down. Op 0 is a byte with high byte 0, op 1 a byte with high byte
// `high`, op 2 a whole 16-bit unit, and op 3 a run taken from narrow, plain or with a correction
// added to each byte.
Bytes encodeWideName(const std::string& narrow, const std::u16string& wide) {
  // The high byte used by opcodes 1 and 3: the most common non-zero one.
  int counts[256] = {};
  for (char16_t c : wide) counts[c >> 8]++;
  int high = 0;
  // The first high byte with any count replaces 0 even when 0 is more common. After that, a later
  // byte wins only with a strictly higher count, so ties keep the lower byte.
  for (int h = 1; h < 256; h++)
    if (counts[h] > counts[high] || (high == 0 && counts[h] > 0)) high = h;
  if (counts[high] == 0) high = 0;

  Bytes out;
  put8(out, high);
  size_t flagPos = 0;
  int opsInGroup = 4;
  // Opens a new flag byte at the start of each group of four and ORs the op into its next slot:
  // the first op of a group lands in bits 6-7, the fourth in bits 0-1.
  auto startOp = [&](int op) {
    if (opsInGroup == 4) {
      flagPos = out.size();
      out.push_back(0);
      opsInGroup = 0;
    }
    out[flagPos] |= static_cast<byte>(op << (6 - 2 * opsInGroup));
    opsInGroup++;
  };
  auto narrowAt = [&](size_t j) { return static_cast<byte>(narrow[j]); };

  size_t pos = 0;
  while (pos < wide.size()) {
    // Plain copy run and corrected run (high byte H, low byte = narrow + C).
    size_t plain = 0;
    // Runs stop at the end of either string and at 129 units, since the length is written as L - 2
    // within 7 bits and 0x80 marks a corrected run.
    while (pos + plain < wide.size() && pos + plain < narrow.size() && plain < 129 &&
           wide[pos + plain] == narrowAt(pos + plain))
      plain++;
    size_t corrected = 0;
    byte correction = 0;
    if (pos < narrow.size() && (wide[pos] >> 8) == high) {
      // The correction is the low-byte difference modulo 256, taken from the first unit and then
      // required of every unit in the run.
      correction = static_cast<byte>((wide[pos] & 0xFF) - narrowAt(pos));
      while (pos + corrected < wide.size() && pos + corrected < narrow.size() && corrected < 129 &&
             wide[pos + corrected] == (high << 8 | static_cast<byte>(narrowAt(pos + corrected) + correction)))
        corrected++;
    }
    // A plain run wins when it is at least 2 long and no shorter than the corrected run; a
    // corrected run needs 3 or more. For example, narrow "abc" against three units with high byte
    // `high` and low bytes 'a'+0x10 onward gives op 3, 0x81, 0x10.
    if (plain >= 2 && plain >= corrected) {
      startOp(3);
      put8(out, plain - 2);
      pos += plain;
    } else if (corrected >= 3) {
      startOp(3);
      put8(out, 0x80 | (corrected - 2));
      put8(out, correction);
      pos += corrected;
    } else {
      // Otherwise a single unit is written with the smallest op its high byte allows.
      char16_t c = wide[pos];
      if ((c >> 8) == 0) {
        startOp(0);
        put8(out, c);
      } else if ((c >> 8) == high) {
        startOp(1);
        put8(out, c & 0xFF);
      } else {
        startOp(2);
        put16(out, c);
      }
      pos++;
    }
  }
  return out;
}

// Returns true only when fwrite took every byte; written counts what was taken even on a short
// write. An empty write never reaches fwrite.
bool FileSink::write(const byte* data, size_t size) {
  if (size == 0) return true;
  size_t done = std::fwrite(data, 1, size, file);
  written += done;
  return done == size;
}

// Each volume is held in memory, and tell is the number of bytes held so far.
class MemoryVolumes::MemorySink : public Sink {
 public:
  bool write(const byte* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  uint64 tell() const override { return bytes.size(); }
  Bytes bytes;
};

MemoryVolumes::MemoryVolumes() = default;
MemoryVolumes::~MemoryVolumes() = default;

// The number is ignored: sinks are indexed by the order they were opened, so volume(n) returns the
// nth one opened, and `at` throws for a number never opened.
Sink* MemoryVolumes::openVolume(int) {
  sinks.push_back(std::make_unique<MemorySink>());
  return sinks.back().get();
}

const Bytes& MemoryVolumes::volume(int number) const { return sinks.at(size_t(number - 1))->bytes; }

// Wraps the bytes for the streaming overload and returns the spooled output as bytes.
Bytes PackHook::pack(const Bytes& data, bool continueSolid) {
  MemorySource source(data);
  Spool out;
  pack(source, continueSolid, out);
  return out.toBytes();
}

// Reads the whole source into memory and hands it to the in-place overload; this returns false
// only when that read fails.
bool CryptHook::encrypt(DataSource& in, Spool& out, const byte* salt, bool keepInput) {
  Bytes bytes(static_cast<size_t>(in.size()));
  if (!in.readAt(0, bytes.data(), bytes.size())) return false;
  encrypt(bytes, salt, keepInput);
  out.append(bytes);
  return true;
}

// An entry's data on its way out: the bytes it is written from (its own
// when stored, the pack hook's output, or their encrypted form).
struct ArchiveBuilder::Payload {
  // Appending ".enc" keeps the encrypted spool from sharing a file with the packed one; an empty
  // spool path stays empty for both.
  Payload(const Bytes& data, const std::string& spoolPath)
      : inMemory(data), packed(spoolPath), encrypted(spoolPath.empty() ? spoolPath : spoolPath + ".enc") {}
  MemorySource inMemory;  // the entry's `data`
  // Holds the entry's already-packed bytes when it supplies them.
  std::optional<MemorySource> given;
  Spool packed;
  Spool encrypted;
  // Set by buildEntry to whichever source the data is written from: the entry's own source,
  // inMemory, given, packed or encrypted.
  DataSource* out = nullptr;
  uint32 sourceCrc = 0;  // of the entry's bytes as they were read (complemented)
};

ArchiveBuilder::ArchiveBuilder() = default;
ArchiveBuilder::ArchiveBuilder(Sink* s) : sink(s) {}

// With no sink, the archive builds up in `memory`.
uint64 ArchiveBuilder::position() const { return sink ? sink->tell() : memory.size(); }

// A failed sink write only sets writeFailed; later writes still go ahead, and callers read the
// flag.
void ArchiveBuilder::emit(const byte* data, size_t size) {
  if (sink) {
    if (!sink->write(data, size)) writeFailed = true;
  } else {
    memory.insert(memory.end(), data, data + size);
  }
}

// begin runs first, so raw bytes follow the main header.
ArchiveBuilder& ArchiveBuilder::addRaw(const Bytes& bytes) {
  begin();
  emit(bytes.data(), bytes.size());
  return *this;
}

// Lays out the 7-byte base header (CRC, type, flags, size) and then body and faults.extraBytes;
// the size field counts these but not `data`. The CRC covers the bytes from the type up to crcEnd,
// so a 6-byte body gives size 13 and a CRC over 11 bytes.
void ArchiveBuilder::emitHeader(int type, uint16 flags, Bytes body, const HeaderFaults& faults, const Bytes& data) {
  Bytes h;
  put16(h, 0);
  put8(h, type);
  put16(h, flags);
  put16(h, 0);
  append(h, body);
  append(h, faults.extraBytes);
  uint16 size = faults.headerSize ? *faults.headerSize : static_cast<uint16>(h.size());
  h[5] = static_cast<byte>(size);
  h[6] = static_cast<byte>(size >> 8);
  size_t crcEnd = faults.crcCoversFirst ? std::min<size_t>(*faults.crcCoversFirst, h.size()) : h.size();
  // When crcEnd is 2 or less, nothing is covered and the CRC is 0.
  uint16 crc = crcEnd > 2 ? crc16Of(h.data() + 2, crcEnd - 2) : 0;
  if (faults.badCrc) crc = static_cast<uint16>(~crc);
  if (faults.headerCrc) crc = *faults.headerCrc;
  h[0] = static_cast<byte>(crc);
  h[1] = static_cast<byte>(crc >> 8);

  // Every block except the main header is encrypted under a fresh salt written before it in the
  // clear; `data` after the header is emitted as given.
  if (encryptHeaders && type != MainBlock && cryptHook) {
    byte salt[8];
    cryptHook->newSalt(salt);
    emit(salt, 8);
    // keepInput follows the main header's encryption version when it is 36 or more.
    bool keepInput = main.encryptVersion && *main.encryptVersion >= 36;
    cryptHook->encrypt(h, salt, keepInput);
  }
  emit(h.data(), h.size());
  emit(data.data(), data.size());
}

void ArchiveBuilder::emitData(DataSource& data, uint64 offset, uint64 count) {
  // A piece that cannot be read is charged to a failure kind by sourceUnreadable.
  if (!forEachPiece(data, offset, count, [&](const byte* bytes, size_t n) { emit(bytes, n); })) sourceUnreadable(data);
}

// Only the input being copied counts as a read failure. Any other source here is one the builder
// produced, such as a spool, so failing to read it back counts as a write failure.
void ArchiveBuilder::sourceUnreadable(const DataSource& data) {
  if (&data == copiedInput) {
    readFailed = true;
  } else {
    writeFailed = true;
  }
}

// Only the first call writes anything: the prefix and the main header. volumeStart is taken after
// the prefix, so the prefix does not count toward the first volume's size.
ArchiveBuilder& ArchiveBuilder::begin() {
  if (begun) return *this;
  begun = true;
  emit(main.prefix.data(), main.prefix.size());
  volumeStart = position();
  writeMainHeader();
  return *this;
}

void ArchiveBuilder::writeMainHeader() {
  // A custom marker replaces kArchiveMarker.
  if (main.marker) {
    emit(main.marker->data(), main.marker->size());
  } else {
    emit(kArchiveMarker, kMarkerSize);
  }
  // Builder state adds flags on top of main.flags; the volume flags are added only when a volume
  // size is set.
  uint16 flags = main.flags;
  if (solid) flags |= MainSolid;
  if (encryptHeaders) flags |= MainHeadersEncrypted;
  if (volumeSize != 0) flags |= MainVolume;
  if (volumeSize != 0 && volumeNameNumbering) flags |= MainNameNumbering;
  Bytes body;
  // The body starts with a 16-bit and a 32-bit field, 6 bytes that make a 13-byte header; an
  // encryption version adds one more byte.
  put16(body, main.avPositionHigh);
  put32(body, main.avPosition);
  if (main.encryptVersion) {
    flags |= MainEncryptVersion;
    put8(body, *main.encryptVersion);
  }
  append(body, main.oldComment);
  // The old-comment default range applies only when faults does not already choose one.
  HeaderFaults faults = main.faults;
  // The reader reads only the first 13 bytes of a header with an old-style
  // comment, and its CRC covers those.
  if ((flags & MainOldComment) && !faults.crcCoversFirst) faults.crcCoversFirst = kMainHeaderSize;
  emitHeader(MainBlock, flags, body, faults, {});
}

// A size of 0 leaves volumes off; `next` supplies the sinks of the volumes that follow.
void ArchiveBuilder::setVolumes(uint64 size, VolumeSinks* next, bool nameNumbering) {
  volumeSize = size;
  volumeSinks = next;
  volumeNameNumbering = nameNumbering;
}

// Returns the size of a header on the output: 7 + body in the clear, or, with encrypted headers, 8
// salt bytes plus the header padded to 16. A 2-byte body gives 9 plain, or 8 + 16 = 24 encrypted.
uint64 ArchiveBuilder::headerBytes(size_t bodySize) const {
  uint64 plain = 7 + bodySize;
  if (!encryptHeaders || !cryptHook) return plain;
  return 8 + ((plain + 15) & ~uint64(15));
}

// Closes the volume with an end block that marks a next volume and carries the current number,
// then opens the next sink and writes its main header. With no sink, writeFailed is set and the
// old sink stays current.
void ArchiveBuilder::startNextVolume() {
  EndOptions end;
  end.flags = EndNextVolume;
  end.volumeNumber = static_cast<uint16>(volumeNumber);
  addEnd(end);
  volumeNumber++;
  Sink* next = volumeSinks ? volumeSinks->openVolume(volumeNumber) : nullptr;
  if (next == nullptr) {
    writeFailed = true;
    return;
  }
  sink = next;
  // volumeStart is taken before the main header, so the header counts toward the new volume's
  // size.
  volumeStart = position();
  volumeHasEntries = false;
  writeMainHeader();
}

// Writes a file entry's packed data over as many volumes as it needs. When
// the entry is split, every part's header carries the part's packed size and,
// but for the last part, the CRC-32 of the part's own packed bytes; the last
// keeps the entry's CRC.
void ArchiveBuilder::emitSplit(uint16 flags, Bytes& body, const HeaderFaults& faults, DataSource& packed) {
  // Field offsets in a file block's body (after the 7-byte base header).
  constexpr size_t kPackSizeAt = 0, kFileCrcAt = 9, kHighPackSizeAt = 25;
  // Overwrites body in place, so the caller's body ends up with the last part's values.
  auto patch32 = [&](size_t at, uint32 v) {
    for (int i = 0; i < 4; i++) body[at + size_t(i)] = static_cast<byte>(v >> (8 * i));
  };
  // The entry's CRC is read before any part overwrites it, so the last part can restore it.
  uint32 entryCrc = 0;
  for (int i = 0; i < 4; i++) entryCrc |= uint32(body[kFileCrcAt + size_t(i)]) << (8 * i);
  // End block with a volume number: 7 + 2 bytes, as a header.
  const uint64 endReserve = headerBytes(2);
  // extraBytes are sent after the body, so they count toward each part's header.
  const uint64 header = headerBytes(body.size() + faults.extraBytes.size());
  uint64 offset = 0;
  for (;;) {
    if (writeFailed) return;
    uint64 used = position() - volumeStart;
    // room is what the volume has left after this header and a final end block, or 0 when those do
    // not fit. For example, a size of 1000 with 100 used, a 60-byte header and a 9-byte end block
    // leaves 831, of which a middle part takes 816.
    uint64 room = volumeSize > used + header + endReserve ? volumeSize - used - header - endReserve : 0;
    uint64 left = packed.size() - offset;
    // The part is last when the rest fits, or when 16 bytes or fewer remain and the volume holds
    // nothing yet.
    bool last = left <= room || (left <= 16 && !volumeHasEntries);
    // A part that is not last is rounded down to a multiple of 16.
    uint64 part = last ? left : room & ~uint64(15);
    // With no room, a volume that has entries is closed and the loop retries on the next one. An
    // empty volume then takes 16 bytes, which can overrun its size; left is above 16 here, so that
    // part is not last.
    if (part == 0) {
      if (volumeHasEntries) {
        startNextVolume();
        continue;
      }
      // A volume too small for any data still carries 16 bytes of it.
      part = 16;
    }
    uint16 partFlags = flags;
    if (offset != 0) partFlags |= FileContinuedBefore;
    if (!last) partFlags |= FileContinuesAfter;
    // An entry written in one piece keeps its header fields untouched; only split parts get their
    // own size and CRC.
    if (offset != 0 || !last) {
      patch32(kPackSizeAt, static_cast<uint32>(part));
      if (flags & FileLargeSizes) patch32(kHighPackSizeAt, static_cast<uint32>(part >> 32));
      uint32 partCrc = 0xFFFFFFFFu;
      // The part's CRC goes into the header before its bytes: they are read
      // twice rather than held.
      if (!last && !forEachPiece(packed, offset, part,
                                 [&](const byte* bytes, size_t n) { partCrc = crc32(partCrc, bytes, n); })) {
        sourceUnreadable(packed);
        return;
      }
      patch32(kFileCrcAt, last ? entryCrc : ~partCrc);
    }
    emitHeader(FileBlock, partFlags, body, faults, {});
    emitData(packed, offset, part);
    volumeHasEntries = true;
    // Otherwise the next part continues on a new volume.
    if (last) return;
    offset += part;
    startNextVolume();
  }
}

// Chooses the bytes to write (the given packed bytes, the pack hook's output or the entry's own,
// then optionally encrypted), takes the CRC of the unpacked data and fills body with the header
// fields, adding the flags those choices need. On failure it sets readFailed or writeFailed and
// returns false.
bool ArchiveBuilder::buildEntry(const Entry& e, int type, uint16& flags, Payload& payload, Bytes& body) {
  byte method = e.method;
  byte unpackVersion = e.unpackVersion;
  DataSource& data = e.source ? *e.source : payload.inMemory;
  payload.out = &data;
  uint32 dataCrc = 0;
  bool haveCrc = false;
  // Bytes already packed are written as given, under the entry's own method and version.
  if (e.packed) {
    payload.given.emplace(*e.packed);
    payload.out = &*payload.given;
  } else if (e.compress && packHook) {
    // Sub-block data is decoded on its own, never as part of a solid group;
    // the file entry after it starts a new group.
    bool isSub = type == SubBlock;
    // A file continues the solid group only when firstPacked is false; packing a sub-block sets it
    // true and packing a file sets it false.
    bool continueSolid = !isSub && solid && !firstPacked;
    // The tap takes the CRC while the packer reads, so the data need not be read twice; haveCrc is
    // false when the tap cannot give one.
    CrcTap tap(data);
    if (!packHook->pack(tap, continueSolid, payload.packed)) {
      readFailed = true;
      return false;
    }
    haveCrc = tap.crc(dataCrc);
    firstPacked = isSub;
    if ((isSub || !solid) && payload.packed.size() >= data.size()) {
      // Data that does not shrink is stored. Not in a solid archive: the
      // decoder would miss this entry's bytes in its window.
      payload.packed.clear();
    } else {
      // In a solid archive the packed output is kept even when it is larger than the data.
      payload.out = &payload.packed;
      if (continueSolid) flags |= FileSolid;
      method = packHook->method();
      unpackVersion = packHook->unpackVersion();
    }
  }

  // The entry's salt is used when it has one; otherwise the hook draws a new one.
  std::optional<std::array<byte, 8>> salt = e.salt;
  if (e.encrypt && cryptHook) {
    if (!salt) {
      std::array<byte, 8> s;
      cryptHook->newSalt(s.data());
      salt = s;
    }
    // Encrypts whatever out points to, packed or not; keepInput depends on the unpack version
    // being at least kUnpackVersion36. The packed spool is then cleared because the encrypted copy
    // replaces it.
    if (!cryptHook->encrypt(*payload.out, payload.encrypted, salt->data(), unpackVersion >= kUnpackVersion36)) {
      readFailed = true;
      return false;
    }
    payload.packed.clear();
    payload.out = &payload.encrypted;
    flags |= FileEncrypted;
  }
  if (!payload.packed.ok() || !payload.encrypted.ok()) {
    // The temporary file could not hold the packed data: a write failure.
    writeFailed = true;
    return false;
  }
  // When packing gave no CRC, or nothing was packed, the data is read once more to get one.
  if (!haveCrc && !crcOfSource(data, dataCrc)) {
    readFailed = true;
    return false;
  }
  payload.sourceCrc = dataCrc;
  // fileCrc changes only the header; sourceCrc keeps the real CRC for addFile's check.
  if (e.fileCrc) dataCrc = *e.fileCrc;

  Bytes nameField;
  // nameField overrides everything. Auto becomes Encoded when there is a wide name and Narrow
  // otherwise; Encoded writes the narrow name, a zero byte, then encodeWideName's output.
  if (e.nameField) {
    nameField = *e.nameField;
  } else {
    NameForm form = e.nameForm;
    if (form == NameForm::Auto) form = e.wideName.empty() ? NameForm::Narrow : NameForm::Encoded;
    switch (form) {
      case NameForm::Auto:
      case NameForm::Narrow:
        nameField = bytesOf(e.name);
        break;
      case NameForm::Utf8:
        nameField = bytesOf(toUtf8(e.wideName));
        flags |= FileUnicodeName;
        break;
      case NameForm::Encoded:
        nameField = bytesOf(e.name);
        nameField.push_back(0);
        append(nameField, encodeWideName(e.name, e.wideName));
        flags |= FileUnicodeName;
        break;
    }
  }

  uint64 fullPack = payload.out->size();
  uint64 fullUnpacked = data.size();
  // Large sizes are used when asked for, when any high part is given, or when either size passes
  // 32 bits; they add 8 bytes after the attributes.
  bool large = e.largeSizes || e.highPackSize || e.highUnpackedSize || (fullPack >> 32) || (fullUnpacked >> 32);
  if (large) flags |= FileLargeSizes;
  if (salt) flags |= FileSalt;
  if (e.times && type == FileBlock) flags |= FileExtendedTimes;
  flags |= kLongBlock;

  // The layout is pack size 4, unpacked size 4, host OS 1, CRC 4 (at 9), DOS time 4, version 1,
  // method 1, name size 2 and attributes 4, so the high sizes start at 25, as emitSplit's offsets
  // assume.
  body.clear();
  // Size overrides change only the header; the data written stays the same.
  put32(body, e.packSize ? *e.packSize : static_cast<uint32>(fullPack));
  put32(body, e.unpackedSize ? *e.unpackedSize : static_cast<uint32>(fullUnpacked));
  put8(body, e.hostOs);
  put32(body, dataCrc);
  put32(body, e.dosTime);
  put8(body, unpackVersion);
  put8(body, method);
  put16(body, e.nameSize ? *e.nameSize : static_cast<uint16>(nameField.size()));
  put32(body, e.attributes);
  if (large) {
    put32(body, e.highPackSize ? *e.highPackSize : static_cast<uint32>(fullPack >> 32));
    put32(body, e.highUnpackedSize ? *e.highUnpackedSize : static_cast<uint32>(fullUnpacked >> 32));
  }
  // Then come the name, the sub-block data, the salt and the extended times, in that order.
  append(body, nameField);
  if (type == SubBlock) append(body, e.subData);
  if (salt) body.insert(body.end(), salt->begin(), salt->end());
  if (e.times) putExtendedTimes(body, *e.times);
  return true;
}

// If the build fails, nothing of the entry is written.
ArchiveBuilder& ArchiveBuilder::addFile(const Entry& entry) {
  begin();
  uint16 flags = entry.flags;
  Payload payload(entry.data, spoolPath);
  Bytes body;
  if (!buildEntry(entry, FileBlock, flags, payload, body)) return *this;
  // A file stored as it is is read once more here: its CRC, taken on the
  // way, must still be the one in the header, or the file changed since.
  std::optional<CrcTap> stored;
  // Only data copied straight from the entry's own source is checked again.
  if (entry.source && payload.out == entry.source) {
    stored.emplace(*entry.source);
    payload.out = &*stored;
    // Marks this tap so that a failed read counts as a read failure.
    copiedInput = &*stored;
  }
  writeFileData(flags, body, entry.faults, *payload.out);
  copiedInput = nullptr;
  uint32 crc = 0;
  // The check runs only when nothing else failed. A CRC the tap cannot give, or one that differs
  // from the CRC taken earlier, sets both readFailed and sourceChanged.
  if (stored && !readFailed && !writeFailed && !(stored->crc(crc) && crc == payload.sourceCrc))
    readFailed = sourceChanged = true;
  return *this;
}

void ArchiveBuilder::writeFileData(uint16 flags, Bytes& body, const HeaderFaults& faults, DataSource& packed) {
  // Without volumes, the header and all the data are written in one piece.
  if (volumeSize == 0) {
    emitHeader(FileBlock, flags, body, faults, {});
    emitData(packed, 0, packed.size());
    return;
  }
  if (packed.size() == 0) {
    // Folders and empty files are never split, only moved to the next volume.
    uint64 used = position() - volumeStart;
    // The entry moves on only when the volume already has entries and the header plus a final end
    // block would not fit.
    if (volumeHasEntries && used + headerBytes(body.size()) + headerBytes(2) > volumeSize) startNextVolume();
    emitHeader(FileBlock, flags, body, faults, {});
    volumeHasEntries = true;
    return;
  }
  emitSplit(flags, body, faults, packed);
}

ArchiveBuilder& ArchiveBuilder::addFile(const std::string& name, const Bytes& data, uint32 dosTime, uint32 attributes) {
  Entry e;
  e.name = name;
  e.data = data;
  e.dosTime = dosTime;
  e.attributes = attributes;
  return addFile(e);
}

// A folder has no data, so under volumes it takes writeFileData's empty-entry path.
ArchiveBuilder& ArchiveBuilder::addFolder(const std::string& name, uint32 dosTime, uint32 attributes) {
  Entry e;
  e.name = name;
  e.dosTime = dosTime;
  e.attributes = attributes;
  e.flags = FileDirectoryMask;
  return addFile(e);
}

// Sub-blocks are written whole, with no check against the volume size.
ArchiveBuilder& ArchiveBuilder::addSubBlock(const Entry& entry) {
  begin();
  uint16 flags = entry.flags;
  Payload payload(entry.data, spoolPath);
  Bytes body;
  if (!buildEntry(entry, SubBlock, flags, payload, body)) return *this;
  emitHeader(SubBlock, flags, body, entry.faults, {});
  emitData(*payload.out, 0, payload.out->size());
  return *this;
}

// kSubFlagUnicode in the attributes marks a Unicode text.
ArchiveBuilder& ArchiveBuilder::addComment(const Bytes& text, bool unicode) {
  Entry e;
  e.name = "CMT";
  e.data = text;
  e.attributes = unicode ? kSubFlagUnicode : 0;
  e.hostOs = 2;
  return addSubBlock(e);
}

// Each option that is set adds its flag. A flag set in options.flags without its value writes 0 in
// its field. With only a volume number the body is 2 bytes, the 9-byte block that headerBytes(2)
// reserves.
ArchiveBuilder& ArchiveBuilder::addEnd(const EndOptions& options) {
  begin();
  uint16 flags = options.flags;
  Bytes body;
  if (options.archiveDataCrc) flags |= EndDataCrc;
  if (options.volumeNumber) flags |= EndVolumeNumber;
  if (flags & EndDataCrc) put32(body, options.archiveDataCrc.value_or(0));
  if (flags & EndVolumeNumber) put16(body, options.volumeNumber.value_or(0));
  emitHeader(EndBlock, flags, body, options.faults, {});
  return *this;
}

// Writes any block type with `data` right after its header; unless the type is the main block, the
// header is encrypted like the others when header encryption is on.
ArchiveBuilder& ArchiveBuilder::addBlock(int type, uint16 flags, const Bytes& body, const Bytes& data,
                                         const HeaderFaults& faults) {
  begin();
  emitHeader(type, flags, body, faults, data);
  return *this;
}

}  // namespace vekpack
