// Archive: a File opened for reading that holds a Vek archive, usually after
// the program code of the self-extracting module. It finds the marker,
// decodes the main header and then one block header at a time into the
// records of block_headers.h, checking each with its 16-bit CRC and
// decrypting headers when the whole archive's headers are encrypted.
// Damaged or truncated archives are reported through UiHooks::logError and
// the ErrorHandler; the archive itself is never written.
//
// Users: the shell opens the module with openArchive and reads the comment
// (extract/sub_data.h); the extraction driver opens the archive, calls
// isArchive and then alternates readHeader with extracting the entry or
// seekToNext; the data pipeline reads an entry's packed data from the file
// position that readHeader leaves (the data start). The decoded state is
// public so these users can read it directly. The archive knows nothing of
// them: it reads headers and nothing else.
#pragma once

#include "archive/block_headers.h"
#include "platform/defs.h"
#include "platform/file.h"
#include "platform/memory.h"

class Decryptor;
class HeaderBuffer;

class Archive : public File {
 public:
  // The password source: a kPasswordSize buffer of the caller's (the
  // extraction options' password) that the archive decrypts headers with and
  // asks into when it is empty. Without one the archive uses a private
  // buffer that starts empty.
  Archive();
  explicit Archive(char* passwordBuffer);
  ~Archive() override;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Finds the marker from the current file position (searching the first
  // 512 KiB when the file does not start with it), reads the main header
  // and sets the archive properties. True leaves the file on the first
  // block after the main header. A main header with a bad CRC is accepted
  // only with allowBroken.
  bool isArchive(bool allowBroken);
  // Opens the file (reporting "Cannot open") and runs isArchive(false); on
  // failure logs "unknown format or damaged", closes and returns false.
  bool openArchive(const char* narrow, const wchar* wide);
  // isArchive; failure logs "unknown format or damaged" and ends the run
  // with Fatal.
  void checkArchive(bool allowBroken);

  // Reads and decodes the block at the current file position. Returns the
  // number of header bytes read (7 or more), or 0 when there is no further
  // block or the header cannot be used. Leaves the file position right after
  // the header (for file blocks: at the entry's data).
  size_t readHeader();
  // Moves to nextBlockPos; a failing seek is fatal.
  void seekToNext();
  // readHeader until a block of `type`; 0 at the end of the headers or at an
  // end-of-archive block when another type is sought. Polls the UI every
  // 128 headers.
  size_t searchBlock(int type);
  // readHeader until a service sub-block named exactly `subName`; 0 at the end.
  size_t searchSubBlock(const char* subName);

  // The password in force (the password source's kPasswordSize buffer).
  char* password() { return passwordSource; }

  // --- state, read directly by the extraction driver and volume switching ---
  byte marker[kMarkerSize];
  int currentType;
  BlockHeader blockHeader;
  MainHeader mainHeader;
  FileHeader fileHeader;
  FileHeader subHeader;
  EndArchiveHeader endHeader;
  uint64 currentBlockPos;
  uint64 nextBlockPos;
  uint32 sfxSize;
  bool isVolume;
  bool isSolid;
  bool hasComment;
  bool headersEncrypted;
  bool brokenHeader;
  // CRC computed over the last header read (all its bytes).
  uint16 headerCrc;
  byte headerSalt[kSaltSize];

 private:
  friend class HeaderBuffer;
  struct HeaderRead;

  // The steps of readHeader: the header password and key; the base fields
  // and the rest of the header's bytes; the fields of the block's type; the
  // one exception to the CRC of encrypted headers. The failures report and
  // return 0 (failHeader: `cut` for a header cut short by the file's end).
  bool startHeaderDecryption(HeaderBuffer& buf);
  bool readBaseHeader(HeaderBuffer& buf, HeaderRead& block);
  bool readHeaderBody(HeaderBuffer& buf, const HeaderRead& block);
  bool isForgivenEndBlock(const HeaderRead& block);
  size_t failHeader(const HeaderRead& block, bool cut);
  void reportTruncated();
  bool readFileBlock(HeaderBuffer& buf, FileHeader& h, bool isSub, bool decrypt);
  void reportBrokenHeader(const char* entryName, int code);
  // Logs text `textId` for this archive; `detail` fills its %s, if it has one.
  void logArchiveError(int textId, const char* detail);
  Decryptor& decryptor();

  char* passwordSource;                // the caller's buffer or ownPassword
  char ownPassword[kPasswordSize];     // used when created without a source
  HeapPtr<Decryptor> headerDecryptor;  // created when first needed
};
