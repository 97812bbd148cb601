// The extraction driver: block header after block header, each entry is
// selected, named, created, decoded through the pipeline, verified and given
// its metadata.
#include "extract/extract_driver.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/entry_names.h"
#include "extract/metadata.h"
#include "extract/output_file.h"
#include "archive/volume.h"
#include "os/os.h"
#include "platform/charset.h"
#include "platform/error_handler.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/masks.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/string_table.h"
#include "shell/ui_hooks.h"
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
  unpacker = new (heapAlloc(sizeof(Unpacker))) Unpacker(pipeline);
  unpacker->init();
  archiveName[0] = 0;
  archiveWideName[0] = 0;
  password[0] = 0;
  destName[0] = 0;
  destWideName[0] = 0;
}

ExtractDriver::~ExtractDriver() {
  os::wipeMemory(password, sizeof(password));
  unpacker->~Unpacker();
  heapFree(unpacker);
}

void ExtractDriver::extractAll(ExtractOptions& opts) {
  pipeline.command = opts.command;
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

  Archive arc(&opts);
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

bool ExtractDriver::extractEntry(int count) {
  Archive& arc = *archive;
  ExtractOptions& opts = *options;
  if (count <= 0) {
    if (!pipeline.continuesInNextVolume) return false;
    // The last entry goes on in another volume.
    if (!switchVolume(arc, nullptr, opts.command)) {
      errorHandler().setErrorCode(Warning);
      return false;
    }
    signatureFound = false;
  }

  if (arc.currentType != FileBlock) {
    int type = arc.currentType;
    if (type == OldAuthBlock || type == OldAuthBlock2) signatureFound = true;
    if (type == SubBlock) {
      if (strcmp(arc.subHeader.name, "AV") == 0) signatureFound = true;
      if (prevExtracted) {
        applyServiceData(opts, arc, destName, destWideName[0] != 0 ? destWideName : nullptr);
      }
    }
    if (type == EndBlock) {
      if ((arc.endHeader.flags & EndNextVolume) == 0) return false;
      if (!switchVolume(arc, nullptr, opts.command)) {
        errorHandler().setErrorCode(Warning);
        return false;
      }
      signatureFound = false;
      // The block the switch read is read again by the next readHeader.
      arc.seek(int64(arc.currentBlockPos), fromStart);
      return true;
    }
    if (arc.isOpen()) arc.seekToNext();
    return true;
  }

  FileHeader& h = arc.fileHeader;
  prevExtracted = false;
  if (signatureFound) return false;

  char entryName[kNameSize];
  wchar entryWideName[kNameSize];
  oemToAnsi(h.name, h.name);

  bool exactMatch = isEntrySelected(opts.fileMasks, h.name, h.wideName, nullptr, AnyDepthIfWild) != 0;
  bool wide = (h.flags & FileUnicodeName) != 0;
  safeEntryNames(h.name, wide ? h.wideName : nullptr, entryName, entryWideName);

  // A volume label produces nothing, not even a line.
  if (isVolumeLabel(h)) {
    arc.seekToNext();
    return true;
  }
  if ((h.flags & FileOldVersion) != 0) exactMatch = false;
  normalizeAttributes(h);
  pipeline.continuesInNextVolume = (h.flags & FileContinuesAfter) != 0;
  pipeline.nextVolumeMissing = false;
  arc.seek(int64(arc.nextBlockPos - h.fullPackSize), fromStart);

  bool testMode = false, extract = false, skipSolid = false, brokenFile = false;
  // Set when the output is a new file where nothing was: then it is no
  // device and already has the default attributes.
  bool createdNew = false;
  File outFile;
  bool solidArchive = arc.isSolid;

  if (!exactMatch) {
    skipSolid = solidArchive;
  }
  if (exactMatch || skipSolid) {
    if (!ui().reportEntry(entryName, skipSolid)) return false;

    if ((h.flags & FileEncrypted) != 0 && password[0] == 0) {
      if (!ui().askPassword(PasswordForEntry, entryName, password, kPasswordSize)) {
        ui().countError();
        ui().logErrorAlways(ui().loadText(kTextWrongPassword), entryName);
        return false;
      }
    }

    bool nameFits = joinPath(destName, opts.destinationPath, entryName);
    destWideName[0] = 0;
    if (wide && nameFits) {
      wchar widePrefix[kNameSize];
      if (!ansiToWide(opts.destinationPath, widePrefix, kNameSize)) widePrefix[0] = 0;
      if (!joinWidePath(destWideName, widePrefix, entryWideName)) nameFits = false;
    }

    extract = !skipSolid && (h.flags & FileContinuedBefore) == 0;

    if (h.method != kMethodStored && !isLzVersion(h.unpackVersion)) {
      ui().logError(archiveName, ui().loadText(kTextUnknownMethod), entryName);
      extract = false;
      errorHandler().setErrorCode(Warning);
    }

    // Command 'T' checks every entry and writes nothing: folders are
    // passed over, files decoded with their CRC checked.
    bool checkOnly = opts.command == 'T';
    if (isDirectory(h)) {
      if (!extract || checkOnly) return true;
      if (!nameFits) {
        // Destination prefix and name together do not fit a name buffer.
        ui().logError(archiveName, ui().loadText(kTextCannotCreateFolder), entryName);
        errorHandler().setErrorCode(CreateFailed);
        return true;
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
        ui().logError(archiveName, ui().loadText(kTextCannotCreateFolder), destName);
        errorHandler().setErrorCode(CreateFailed);
      }
      if (prevExtracted) {
        setFileTimes(destName, opts.setModificationTime ? &h.mtime : nullptr,
                     opts.setCreationTime ? &h.ctime : nullptr, opts.setAccessTime ? &h.atime : nullptr);
      }
      return true;
    }

    if (extract && checkOnly) {
      testMode = true;
    } else if (extract) {
      bool rejected = false;
      bool created = nameFits && createOutputFile(&outFile, destName, destWideName[0] != 0 ? destWideName : nullptr,
                                                  &rejected, h.fullUnpackedSize, h.fileTime, &createdNew);
      if (!created) {
        extract = false;
        if (!rejected) {
          if (!nameFits) {
            errorHandler().createErrorMessage(archiveName, entryName);
            errorHandler().setErrorCode(CreateFailed);
          } else {
            errorHandler().createErrorMessage(archiveName, destName);
            errorHandler().setErrorCode(CreateFailed);
            if (!isNameUsable(destName)) {
              makeNameUsable(destName, true);
              createPath(destName, nullptr, true);
              destWideName[0] = 0;
              if (createOutputFile(&outFile, destName, nullptr, &rejected, h.fullUnpackedSize, h.fileTime,
                                   &createdNew)) {
                extract = true;
              } else if (!rejected) {
                errorHandler().createErrorMessage(archiveName, destName);
              }
            }
          }
        }
      }
    }

    if (!extract && solidArchive) {
      // Decoded only, so the decoder's state stays right for what follows.
      skipSolid = true;
      testMode = true;
      extract = true;
    }

    if (extract) {
      if (!skipSolid) {
        if (!testMode && !createdNew && outFile.isDevice()) errorHandler().writeError(archiveName, destName);
        extractedCount++;
      }
      pipeline.packedRead = 0;
      pipeline.unpackedWritten = 0;
      pipeline.unpackedCrc = 0xFFFFFFFF;
      pipeline.packedCrc = 0xFFFFFFFF;
      bool encrypted = (h.flags & FileEncrypted) != 0;
      pipeline.setDecryption(encrypted ? h.unpackVersion : 0, password, (h.flags & FileSalt) != 0 ? h.salt : nullptr,
                             h.unpackVersion >= kUnpackVersion36);
      pipeline.packedLeft = h.fullPackSize;
      pipeline.setFiles(&arc, &outFile);
      pipeline.testMode = testMode;
      pipeline.skipUnpackedCrc = skipSolid;

      // Preallocation avoids fragmentation when the claimed size is plausible
      // for the packed data (a damaged header can claim anything). Files
      // below kPreallocateMin go out in a few writes and gain nothing from it
      // but a system call.
      bool preallocated = false;
      if (!testMode && !arc.brokenHeader && h.fullUnpackedSize >= kPreallocateMin &&
          h.fullPackSize > h.fullUnpackedSize / 2048 &&
          (h.fullUnpackedSize < 100000000 || uint64(arc.length()) > h.fullPackSize)) {
        outFile.preallocate(int64(h.fullUnpackedSize));
        preallocated = true;
      }

      if ((h.flags & FileContinuedBefore) == 0) {
        if (h.method == kMethodStored) {
          pipeline.copyStored(int64(h.fullUnpackedSize));
        } else {
          unpacker->setUnpackedSize(int64(h.fullUnpackedSize));
          unpacker->unpack(h.unpackVersion, (h.flags & FileSolid) != 0);
        }
      }
      // Data shorter than the size the header claimed must not leave the
      // preallocated tail behind.
      if (preallocated && outFile.isOpen() && pipeline.unpackedWritten < h.fullUnpackedSize) outFile.truncate();

      if (arc.isOpen()) arc.seekToNext();

      if (!skipSolid && pipeline.unpackedCrc != ~h.fileCrc) {
        ui().logError(archiveName, ui().loadText(encrypted ? kTextCrcFailedEncrypted : kTextCrcFailed), entryName);
        brokenFile = true;
        errorHandler().setErrorCode(Corrupt);
        ui().alarm();
      }
      if (!testMode && !brokenFile) {
        setOpenFileTimes(outFile, opts.setModificationTime ? &h.mtime : nullptr,
                         opts.setCreationTime ? &h.ctime : nullptr, opts.setAccessTime ? &h.atime : nullptr);
        outFile.close();
        setClosedFileAttributes(outFile, h.attributes, createdNew);
        prevExtracted = true;
      }
      // The output File ends with this entry.
      pipeline.destination = nullptr;
    }
  }

  if (pipeline.nextVolumeMissing || !arc.isOpen()) return false;
  if (!extract) {
    if (!solidArchive) {
      arc.seekToNext();
      return true;
    }
    return skipSolid;
  }
  return true;
}
