// File: the one way the system touches file contents. Wraps an OS file
// handle, keeps the name in ANSI and UTF-16 forms, uses 64-bit positions and
// turns failures into reports to the ErrorHandler (which may end the run).
// Every open File is entered in a process-wide table of 256 slots so that a
// fatal exit can delete outputs still being written (closeAll).
// A file read in many small pieces (an archive: block headers and the data
// of small entries, one after the other) can have a read buffer: small reads
// are then served from one large read, and seeks within it cost nothing.
#pragma once

#include "os/os.h"
#include "platform/defs.h"

enum SeekOrigin { fromStart = 0, fromCurrent = 1, fromEnd = 2 };

class File {
 public:
  File();
  // A file still open is deleted when this run created it, else closed.
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open(const char* name, const wchar* wideName, bool forWriting = false, bool shareWrite = false);
  bool openOrReport(const char* name, const wchar* wideName);
  bool create(const char* name, const wchar* wideName);
  // Creates the file only when nothing has the name yet (see
  // os::createNewFileA): a new plain file, not a device or a link.
  bool createNew(const char* name, const wchar* wideName);
  bool createOrReport(const char* name, const wchar* wideName);
  bool close();
  bool closeAndDelete();

  void write(const void* data, int size);
  // Bytes read, 0 at end of file; -1 on failure when reportErrors is off.
  int read(void* data, int size);
  byte readByte();

  bool rawSeek(int64 offset, SeekOrigin origin);
  bool seek(int64 offset, SeekOrigin origin);
  int64 tell();
  int64 length();
  // Sets the length to `size` ahead of the writes and rewinds.
  void preallocate(int64 size);
  bool truncate();
  bool isDevice();
  // From now on, reads of less than half of `size` bytes are served from a
  // buffer of `size` bytes filled by one system read; larger ones go
  // straight to the system. Meant for a file that is read: a write or a
  // truncation first gives up what the buffer holds.
  void useReadBuffer(int size);

  bool isOpen() const { return handle != os::kInvalidHandle; }
  os::FileHandle getHandle() const { return handle; }
  const char* getName() const { return name; }
  const wchar* getWideName() const { return wideName; }
  uint32 getCloseCount() const { return closeCount; }
  void setReportErrors(bool on) { reportErrors = on; }

  // Clean-up pass before a fatal exit: created files are deleted, others closed.
  static bool closeAll();

 protected:
  os::FileHandle handle;
  bool createdHere;
  bool reportErrors;
  char name[kNameSize];
  wchar wideName[kNameSize];
  uint32 closeCount;

 private:
  // The handle's position when known, else -1. It becomes known from a seek
  // or tell the system answered and then follows reads and writes, so that
  // tell and a seek to where the file already is (the archive reader does
  // both for every entry) need no system call. Any failure forgets it;
  // a pipe or device, which cannot seek, never has one.
  int64 knownPos;

  // The read buffer: bytes [bufferedPos, bufferedEnd) of readBuffer are the
  // file's next bytes, so the system's position is the file's position plus
  // their count. Allocated at the first read that needs it.
  byte* readBuffer;
  int readBufferSize;
  int bufferedPos;
  int bufferedEnd;

  void setNames(const char* narrow, const wchar* wide);
  // One system read (with the device limit), nothing else.
  int readRaw(void* data, int size);
  // Empties the read buffer. With syncPosition the system's position is
  // moved back to the file's position; otherwise the caller is about to
  // set it anyway, and the file's position becomes the system's.
  void dropReadBuffer(bool syncPosition);
};

// Restores a file's position when it ends, unless the file was closed meanwhile.
class FilePositionGuard {
 public:
  explicit FilePositionGuard(File& file);
  ~FilePositionGuard();
  FilePositionGuard(const FilePositionGuard&) = delete;
  FilePositionGuard& operator=(const FilePositionGuard&) = delete;

 private:
  File& file;
  int64 savedPos;
  uint32 savedCloseCount;
};
