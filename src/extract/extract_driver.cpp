// The extraction driver: block header after block header, each entry is
// selected, named, created, decoded through the pipeline, verified and given
// its metadata.
#include "extract/extract_driver.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/entry_names.h"
#include "archive/volume.h"
#include "extract/metadata.h"
#include "extract/output_file.h"
#include "os/os.h"
#include "platform/charset.h"
#include "platform/error_handler.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/masks.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/string_table.h"
#include "platform/ui_hooks.h"
#include "unpack/unpack_version.h"
#include "unpack/unpacker.h"

namespace {

// Smallest entry whose output file is preallocated.
constexpr uint64 kPreallocateMin = 1 << 20;

// dest = prefix + name, when it fits a name buffer.
bool joinPath(char* dest, const char* prefix, const char* name) {
  size_t a = strlen(prefix), b = strlen(name);
  if (a + b >= size_t(kNameSize)) return false;
  memcpy(dest, prefix, a);
  memcpy(dest + a, name, b + 1);
  return true;
}

bool joinWidePath(wchar* dest, const wchar* prefix, const wchar* name) {
  size_t a = wideLength(prefix), b = wideLength(name);
  if (a + b >= size_t(kNameSize)) return false;
  memcpy(dest, prefix, a * sizeof(wchar));
  memcpy(dest + a, name, (b + 1) * sizeof(wchar));
  return true;
}

bool hasExtensionVek(const char* name) {
  const char* ext = getExtension(name);
  return ext != nullptr && compareNoCase(ext + 1, "vek") == 0;
}

}  // namespace

ExtractDriver::ExtractDriver()
    : extractedCount(0), prevExtracted(false), signatureFound(false), options(nullptr), archive(nullptr) {
  unpacker.create(pipeline).init();
  archiveName[0] = 0;
  archiveWideName[0] = 0;
  password[0] = 0;
  destName[0] = 0;
  destWideName[0] = 0;
}

ExtractDriver::~ExtractDriver() { os::wipeMemory(password, sizeof(password)); }

void ExtractDriver::extractAll(ExtractOptions& opts) {
  opts.archiveNames.rewind();
  char name[kNameSize];
  wchar wideName[kNameSize];
  while (opts.archiveNames.getString(name, wideName, kNameSize)) extractArchive(opts, name, wideName);
  if (extractedCount == 0) errorHandler().setErrorCode(Warning);
}

void ExtractDriver::extractArchive(ExtractOptions& opts, const char* name, const wchar* wideName) {
  strncpy(archiveName, name, kNameSize - 1);
  archiveName[kNameSize - 1] = 0;
  size_t wideLen = wideName != nullptr ? wideLength(wideName) : 0;
  if (wideLen >= size_t(kNameSize)) wideLen = kNameSize - 1;
  if (wideLen > 0) memcpy(archiveWideName, wideName, wideLen * sizeof(wchar));
  archiveWideName[wideLen] = 0;

  Archive arc(opts.password);
  if (!arc.openOrReport(archiveName, archiveWideName)) {
    errorHandler().setErrorCode(OpenFailed);
    return;
  }
  if (!arc.isArchive(true)) {
    if (hasExtensionVek(archiveName)) errorHandler().setErrorCode(Warning);
    return;
  }
  // A header decryption failure closes the archive.
  if (!arc.isOpen()) return;

  options = &opts;
  archive = &arc;
  pipeline.archiveSize = uint64(arc.length());
  strncpy(password, opts.password, kPasswordSize - 1);
  password[kPasswordSize - 1] = 0;
  pipeline.continuesInNextVolume = false;
  prevExtracted = false;
  signatureFound = false;
  for (;;) {
    int count = int(arc.readHeader());
    if (!extractEntry(count)) break;
  }
  archive = nullptr;
  options = nullptr;
}

void ExtractDriver::reportError(int textId, const char* name, int code) {
  ui().logError(archiveName, ui().loadText(textId), name);
  errorHandler().setErrorCode(code);
}

// How one file entry is handled, decided before any of its data is read.
struct ExtractDriver::EntryPlan {
  // The entry's data runs through the pipeline and the decoder.
  bool decode = false;
  // Decoded and checked, nothing written: command 'T', or a solid entry that
  // cannot be written.
  bool testOnly = false;
  // Decoded only so that the decoder's state stays right for the entries
  // that follow in a solid archive: no count, no CRC check.
  bool keepSolidState = false;
  // The output is a new file where nothing was: then it is no device and
  // already has the default attributes.
  bool createdNew = false;
  // Destination prefix and entry name together fit a name buffer.
  bool nameFits = false;
};

bool ExtractDriver::extractEntry(int count) {
  if (count <= 0) {
    if (!pipeline.continuesInNextVolume) return false;
    // The last entry goes on in another volume.
    if (!nextVolume()) return false;
  }
  if (archive->currentType != FileBlock) return passBlock();
  return extractFile();
}

inline bool ExtractDriver::nextVolume() {
  if (!switchVolume(*archive)) {
    errorHandler().setErrorCode(Warning);
    return false;
  }
  signatureFound = false;
  return true;
}

inline bool ExtractDriver::passBlock() {
  Archive& arc = *archive;
  int type = arc.currentType;
  if (type == OldAuthBlock || type == OldAuthBlock2) signatureFound = true;
  if (type == SubBlock) {
    if (strcmp(arc.subHeader.name, "AV") == 0) signatureFound = true;
    if (prevExtracted) applyServiceData(*options, arc, destName, destWideName[0] != 0 ? destWideName : nullptr);
  }
  if (type == EndBlock) {
    if ((arc.endHeader.flags & EndNextVolume) == 0) return false;
    if (!nextVolume()) return false;
    // The block the switch read is read again by the next readHeader.
    arc.seek(int64(arc.currentBlockPos), fromStart);
    return true;
  }
  if (arc.isOpen()) arc.seekToNext();
  return true;
}

inline bool ExtractDriver::extractFile() {
  Archive& arc = *archive;
  FileHeader& h = arc.fileHeader;
  prevExtracted = false;
  if (signatureFound) return false;

  oemToAnsi(h.name, h.name);
  bool selected = isEntrySelected(options->fileMasks, h.name, h.wideName, nullptr, AnyDepthIfWild) != 0;
  safeEntryNames(h.name, (h.flags & FileUnicodeName) != 0 ? h.wideName : nullptr, entryName, entryWideName);
  // A volume label produces nothing, not even a line.
  if (isVolumeLabel(h)) {
    arc.seekToNext();
    return true;
  }
  if ((h.flags & FileOldVersion) != 0) selected = false;
  normalizeAttributes(h);
  pipeline.continuesInNextVolume = (h.flags & FileContinuesAfter) != 0;
  pipeline.nextVolumeMissing = false;
  arc.seek(int64(arc.nextBlockPos - h.fullPackSize), fromStart);

  EntryPlan plan;
  plan.keepSolidState = !selected && arc.isSolid;
  if (selected || plan.keepSolidState) {
    File outFile;
    if (!announceEntry(h, plan)) return false;
    plan.nameFits = makeDestinationNames(h);
    plan.decode = !plan.keepSolidState && (h.flags & FileContinuedBefore) == 0;
    if (h.method != kMethodStored && !isLzVersion(h.unpackVersion)) {
      reportError(kTextUnknownMethod, entryName, Warning);
      plan.decode = false;
    }
    // Command 'T' checks every entry and writes nothing: folders are
    // passed over, files decoded with their CRC checked.
    bool checkOnly = options->command == 'T';
    if (isDirectory(h)) {
      if (plan.decode && !checkOnly) extractFolder(h, plan.nameFits);
      return true;
    }
    if (plan.decode && checkOnly) {
      plan.testOnly = true;
    } else if (plan.decode) {
      plan.decode = openOutput(h, plan, outFile);
    }
    if (!plan.decode && arc.isSolid) {
      // Decoded only, so the decoder's state stays right for what follows.
      plan.keepSolidState = true;
      plan.testOnly = true;
      plan.decode = true;
    }
    if (plan.decode) decodeEntry(h, plan, outFile);
  }

  if (pipeline.nextVolumeMissing || !arc.isOpen()) return false;
  if (!plan.decode) {
    if (!arc.isSolid) {
      arc.seekToNext();
      return true;
    }
    return plan.keepSolidState;
  }
  return true;
}

inline bool ExtractDriver::announceEntry(const FileHeader& h, const EntryPlan& plan) {
  if (!ui().reportEntry(entryName, plan.keepSolidState)) return false;
  if ((h.flags & FileEncrypted) != 0 && password[0] == 0) {
    if (!ui().askPassword(PasswordForEntry, entryName, password, kPasswordSize)) {
      ui().countError();
      ui().logErrorAlways(ui().loadText(kTextWrongPassword), entryName);
      return false;
    }
  }
  return true;
}

inline bool ExtractDriver::makeDestinationNames(const FileHeader& h) {
  bool nameFits = joinPath(destName, options->destinationPath, entryName);
  destWideName[0] = 0;
  if ((h.flags & FileUnicodeName) != 0 && nameFits) {
    wchar widePrefix[kNameSize];
    if (!ansiToWide(options->destinationPath, widePrefix, kNameSize)) widePrefix[0] = 0;
    if (!joinWidePath(destWideName, widePrefix, entryWideName)) nameFits = false;
  }
  return nameFits;
}

inline void ExtractDriver::extractFolder(const FileHeader& h, bool nameFits) {
  if (!nameFits) {
    // Destination prefix and name together do not fit a name buffer.
    reportError(kTextCannotCreateFolder, entryName, CreateFailed);
    return;
  }
  extractedCount++;
  const wchar* dirWide = destWideName[0] != 0 ? destWideName : nullptr;
  bool made = makeDir(destName, dirWide, h.attributes) == 0;
  bool exists = false;
  if (!made) {
    exists = fileExists(destName, dirWide);
    if (exists && !isFolderAttr(getFileAttributes(destName, dirWide))) {
      // A file has the folder's name: replace it once the user agrees.
      bool rejected = false;
      createOutputFile(nullptr, destName, destWideName, &rejected, h.fullUnpackedSize, h.fileTime);
      dirWide = destWideName[0] != 0 ? destWideName : nullptr;
      exists = false;
    }
    createPath(destName, dirWide, true);
    made = makeDir(destName, dirWide, h.attributes) == 0;
  }
  if (made) {
    prevExtracted = true;
  } else if (exists) {
    setFileAttributes(destName, dirWide, h.attributes);
    prevExtracted = true;
  } else {
    reportError(kTextCannotCreateFolder, destName, CreateFailed);
  }
  if (prevExtracted) {
    const ExtractOptions& opts = *options;
    setFileTimes(destName, opts.setModificationTime ? &h.mtime : nullptr, opts.setCreationTime ? &h.ctime : nullptr,
                 opts.setAccessTime ? &h.atime : nullptr);
  }
}

inline bool ExtractDriver::openOutput(const FileHeader& h, EntryPlan& plan, File& outFile) {
  bool rejected = false;
  if (plan.nameFits && createOutputFile(&outFile, destName, destWideName[0] != 0 ? destWideName : nullptr, &rejected,
                                        h.fullUnpackedSize, h.fileTime, &plan.createdNew))
    return true;
  // Kept by the user's choice: nothing to report.
  if (rejected) return false;
  errorHandler().createErrorMessage(archiveName, plan.nameFits ? destName : entryName);
  errorHandler().setErrorCode(CreateFailed);
  if (!plan.nameFits || isNameUsable(destName)) return false;
  // A name the file system refuses: once more under a usable form of it.
  makeNameUsable(destName, true);
  createPath(destName, nullptr, true);
  destWideName[0] = 0;
  if (createOutputFile(&outFile, destName, nullptr, &rejected, h.fullUnpackedSize, h.fileTime, &plan.createdNew))
    return true;
  if (!rejected) errorHandler().createErrorMessage(archiveName, destName);
  return false;
}

// Times an encrypted entry is decoded with passwords the user gives.
constexpr int kPasswordTries = 5;

inline void ExtractDriver::decodeEntry(const FileHeader& h, const EntryPlan& plan, File& outFile) {
  Archive& arc = *archive;
  if (!plan.keepSolidState) {
    if (!plan.testOnly && !plan.createdNew && outFile.isDevice()) errorHandler().writeError(archiveName, destName);
    extractedCount++;
  }
  bool encrypted = (h.flags & FileEncrypted) != 0;
  // An encrypted entry that starts from a fresh decoder and lies in this
  // volume can be decoded again: with a wrong password the user is asked
  // once more and the entry retried.
  const bool retryable =
      encrypted && !plan.keepSolidState && (h.flags & (FileSolid | FileContinuedBefore | FileContinuesAfter)) == 0;
  const int64 dataStart = int64(arc.nextBlockPos - h.fullPackSize);
  pipeline.setFiles(&arc, &outFile);
  pipeline.testMode = plan.testOnly;
  pipeline.skipUnpackedCrc = plan.keepSolidState;

  // Preallocation avoids fragmentation when the claimed size is plausible
  // for the packed data (a damaged header can claim anything). Files below
  // kPreallocateMin go out in a few writes and gain nothing from it but a
  // system call.
  bool preallocated = false;
  if (!plan.testOnly && !arc.brokenHeader && h.fullUnpackedSize >= kPreallocateMin &&
      h.fullPackSize > h.fullUnpackedSize / 2048 &&
      (h.fullUnpackedSize < 100000000 || uint64(arc.length()) > h.fullPackSize)) {
    outFile.preallocate(int64(h.fullUnpackedSize));
    preallocated = true;
  }

  // A few tries only: a caller that always answers must not loop forever.
  for (int tries = 1;; tries++) {
    pipeline.packedRead = 0;
    pipeline.unpackedWritten = 0;
    pipeline.unpackedCrc = 0xFFFFFFFF;
    pipeline.packedCrc = 0xFFFFFFFF;
    pipeline.setDecryption(encrypted ? h.unpackVersion : 0, password, (h.flags & FileSalt) != 0 ? h.salt : nullptr,
                           h.unpackVersion >= kUnpackVersion36);
    pipeline.packedLeft = h.fullPackSize;
    if ((h.flags & FileContinuedBefore) == 0) {
      if (h.method == kMethodStored) {
        pipeline.copyStored(int64(h.fullUnpackedSize));
      } else {
        unpacker->setUnpackedSize(int64(h.fullUnpackedSize));
        unpacker->unpack(h.unpackVersion, (h.flags & FileSolid) != 0);
      }
    }
    if (!retryable || pipeline.unpackedCrc == ~h.fileCrc || !arc.isOpen() || tries >= kPasswordTries ||
        !ui().askPassword(PasswordAgain, entryName, password, kPasswordSize))
      break;
    arc.seek(dataStart, fromStart);
    if (!plan.testOnly) {
      outFile.seek(0, fromStart);
      outFile.truncate();
    }
  }
  // Data shorter than the size the header claimed must not leave the
  // preallocated tail behind.
  if (preallocated && outFile.isOpen() && pipeline.unpackedWritten < h.fullUnpackedSize) outFile.truncate();

  if (arc.isOpen()) arc.seekToNext();

  bool brokenFile = false;
  if (!plan.keepSolidState && pipeline.unpackedCrc != ~h.fileCrc) {
    reportError(encrypted ? kTextCrcFailedEncrypted : kTextCrcFailed, entryName, Corrupt);
    brokenFile = true;
    ui().alarm();
  }
  if (!plan.testOnly && !brokenFile) {
    const ExtractOptions& opts = *options;
    setOpenFileTimes(outFile, opts.setModificationTime ? &h.mtime : nullptr, opts.setCreationTime ? &h.ctime : nullptr,
                     opts.setAccessTime ? &h.atime : nullptr);
    outFile.close();
    setClosedFileAttributes(outFile, h.attributes, plan.createdNew);
    prevExtracted = true;
  }
  // The output File ends with this entry.
  pipeline.destination = nullptr;
}
