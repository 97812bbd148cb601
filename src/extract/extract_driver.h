// ExtractDriver: turns the archives named in an ExtractOptions record into
// files and folders below the current folder (or the options' destination
// prefix). It walks the block headers with the archive reader, decides for
// each entry whether and how to extract it, creates the output, runs the
// entry's data through the pipeline and the decoder, checks the CRC, sets
// times and attributes, and applies the service sub-blocks that follow an
// extracted entry. Outcomes reach the user through UiHooks and the exit code
// of the ErrorHandler.
//
// One driver serves one installation run: the shell calls resetErrors, sets
// up the options (command 'X', mask "*", its own path as the archive name,
// restoreSecurity on) and calls extractAll. The decoder is created once with
// the driver so its window survives from entry to entry (solid archives).
#pragma once

#include "extract/data_io.h"
#include "extract/extract_options.h"
#include "platform/defs.h"
#include "platform/memory.h"

class Archive;
class File;
class Unpacker;
struct FileHeader;

class ExtractDriver {
 public:
  ExtractDriver();
  ~ExtractDriver();
  ExtractDriver(const ExtractDriver&) = delete;
  ExtractDriver& operator=(const ExtractDriver&) = delete;

  // The whole extraction; sets Warning when nothing was extracted.
  void extractAll(ExtractOptions& options);
  // One archive, opened fresh (wideName may be null or empty).
  void extractArchive(ExtractOptions& options, const char* name, const wchar* wideName);
  // Handles the block just read (count: readHeader's result). False ends the
  // run over the current archive.
  bool extractEntry(int count);

  uint32 getExtractedCount() const { return extractedCount; }

 private:
  struct EntryPlan;

  // The steps of extractEntry. nextVolume follows the archive into its next
  // volume; passBlock handles a block that is not a file entry; extractFile
  // handles a file entry: it names it, plans it (EntryPlan), announces it,
  // and creates the folder or the output file and decodes into it.
  bool nextVolume();
  bool passBlock();
  bool extractFile();
  bool announceEntry(const FileHeader& h, const EntryPlan& plan);
  bool makeDestinationNames(const FileHeader& h);
  void extractFolder(const FileHeader& h, bool nameFits);
  bool openOutput(const FileHeader& h, EntryPlan& plan, File& outFile);
  void decodeEntry(const FileHeader& h, const EntryPlan& plan, File& outFile);
  // Logs text `textId` for the archive with `name` for its %s, and records
  // the error `code`.
  void reportError(int textId, const char* name, int code);

  DataIO pipeline;
  HeapPtr<Unpacker> unpacker;  // initialised once
  uint32 extractedCount;
  char archiveName[kNameSize];
  wchar archiveWideName[kNameSize];
  char password[kPasswordSize];
  bool prevExtracted;
  bool signatureFound;
  // The entry being handled: its name as shown, and its output path.
  char entryName[kNameSize];
  wchar entryWideName[kNameSize];
  char destName[kNameSize];
  wchar destWideName[kNameSize];

  // In force while extractArchive runs.
  ExtractOptions* options;
  Archive* archive;
};
