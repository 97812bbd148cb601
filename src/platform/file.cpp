// File: OS handle wrapper with 64-bit positions, failure reports through the
// ErrorHandler, and the process-wide table of open files used by closeAll.
#include "platform/file.h"

#include <cstring>

#include "platform/error_handler.h"

namespace {

constexpr int kOpenFileSlots = 256;
File* gOpenFiles[kOpenFileSlots];
// Above 0 while closeAll runs; close then keeps the slot of a file it
// failed to close, so that the pass can report the failure.
int gCloseAllDepth = 0;

void enterOpenFile(File* file) {
  for (File*& slot : gOpenFiles) {
    if (slot == nullptr) {
      slot = file;
      return;
    }
  }
  // All slots taken: the file is not tracked and escapes closeAll.
}

void leaveOpenFile(File* file) {
  for (File*& slot : gOpenFiles) {
    if (slot == file) {
      slot = nullptr;
      return;
    }
  }
}

bool useWide(const wchar* wideName) { return wideName != nullptr && wideName[0] != 0 && os::isNtFamily(); }

// A read from a character device or pipe is limited to this many bytes.
constexpr int kDeviceReadLimit = 20000;

}  // namespace

File::File()
    : handle(os::kInvalidHandle),
      createdHere(false),
      reportErrors(true),
      closeCount(0),
      knownPos(-1),
      readBuffer(nullptr),
      readBufferSize(0),
      bufferedPos(0),
      bufferedEnd(0) {
  name[0] = 0;
  wideName[0] = 0;
}

File::~File() {
  if (isOpen()) {
    if (createdHere) closeAndDelete();
    else close();
  }
  os::heapFree(readBuffer);
}

void File::setNames(const char* narrow, const wchar* wide) {
  size_t n = 0;
  if (wide != nullptr) {
    for (; n + 1 < kNameSize && wide[n] != 0; n++) wideName[n] = wide[n];
  }
  wideName[n] = 0;
  if (narrow != nullptr) {
    size_t len = strlen(narrow);
    if (len >= kNameSize) len = kNameSize - 1;
    memmove(name, narrow, len);
    name[len] = 0;
  } else if (wide != nullptr) {
    // An ANSI form that does not fit (or cannot be made) is left empty
    // rather than cut: the wide name still addresses the file.
    if (!os::wideToAnsi(wideName, name, kNameSize)) name[0] = 0;
  } else {
    name[0] = 0;
  }
}

bool File::open(const char* narrow, const wchar* wide, bool forWriting, bool shareWriteArg) {
  // Reopening an open object releases the old handle first, so that it
  // neither leaks nor stays in the table of open files.
  if (isOpen()) close();
  createdHere = false;
  bool share = shareWriteArg;
  os::FileHandle h = useWide(wide) ? os::openFileW(wide, forWriting, share)
                                   : os::openFileA(narrow != nullptr ? narrow : "", forWriting, share);
  if (h == os::kInvalidHandle) return false;
  handle = h;
  knownPos = -1;
  setNames(narrow, wide);
  enterOpenFile(this);
  return true;
}

bool File::openOrReport(const char* narrow, const wchar* wide) {
  if (open(narrow, wide)) return true;
  // The report names the file asked for, in its ANSI form.
  char shown[kNameSize];
  if (narrow == nullptr && (wide == nullptr || !os::wideToAnsi(wide, shown, kNameSize))) shown[0] = 0;
  errorHandler().openErrorMessage(nullptr, narrow != nullptr ? narrow : shown);
  return false;
}

bool File::create(const char* narrow, const wchar* wide) {
  if (isOpen()) close();
  createdHere = true;
  handle = useWide(wide) ? os::createFileW(wide) : os::createFileA(narrow != nullptr ? narrow : "");
  knownPos = -1;
  setNames(narrow, wide);
  if (!isOpen()) return false;
  enterOpenFile(this);
  return true;
}

bool File::createNew(const char* narrow, const wchar* wide) {
  if (isOpen()) close();
  createdHere = true;
  handle = useWide(wide) ? os::createNewFileW(wide) : os::createNewFileA(narrow != nullptr ? narrow : "");
  knownPos = -1;
  setNames(narrow, wide);
  if (!isOpen()) return false;
  // A new plain file starts at 0 (not said of create: that may open a
  // device).
  knownPos = 0;
  enterOpenFile(this);
  return true;
}

bool File::createOrReport(const char* narrow, const wchar* wide) {
  if (create(narrow, wide)) return true;
  errorHandler().setErrorCode(CreateFailed);
  errorHandler().createErrorMessage(nullptr, name);
  return false;
}

bool File::close() {
  bool ok = true;
  if (isOpen()) {
    ok = os::closeFile(handle);
    if (ok || gCloseAllDepth == 0) leaveOpenFile(this);
    handle = os::kInvalidHandle;
    knownPos = -1;
    bufferedPos = bufferedEnd = 0;
    if (!ok && reportErrors) {
      closeCount++;
      errorHandler().closeError(name);
    }
  }
  closeCount++;
  return ok;
}

bool File::closeAndDelete() {
  if (isOpen()) close();
  return useWide(wideName) ? os::deleteFileW(wideName) : os::deleteFileA(name);
}

void File::write(const void* data, int size) {
  if (size <= 0) return;
  if (bufferedEnd > 0) dropReadBuffer(true);
  for (;;) {
    uint32 done = 0;
    if (os::writeFile(handle, data, uint32(size), &done)) {
      if (knownPos >= 0) knownPos += size;
      return;
    }
    knownPos = -1;
    if (!reportErrors) return;
    if (!errorHandler().askRetryWrite(name)) errorHandler().writeError(nullptr, name);
    // The failed call may have written part of the buffer; step back over
    // it so the whole buffer is written again at the same place.
    if (done > 0 && done < uint32(size)) seek(tell() - done, fromStart);
  }
}

int File::readRaw(void* data, int size) {
  uint32 done = 0;
  if (os::readFile(handle, data, uint32(size), &done)) return int(done);
  if (isDevice() && size > kDeviceReadLimit && os::readFile(handle, data, kDeviceReadLimit, &done)) return int(done);
  return -1;
}

int File::read(void* data, int size) {
  if (size < 0) size = 0;
  if (size == 0 && bufferedPos < bufferedEnd) return 0;
  byte* out = static_cast<byte*>(data);
  int total = 0;
  if (bufferedPos < bufferedEnd) {
    total = size < bufferedEnd - bufferedPos ? size : bufferedEnd - bufferedPos;
    memcpy(out, readBuffer + bufferedPos, size_t(total));
    bufferedPos += total;
    if (knownPos >= 0) knownPos += total;
    if (total == size && size > 0) return total;
  }
  // Whatever the buffer held has been handed out.
  bufferedPos = bufferedEnd = 0;
  const int rest = size - total;
  if (rest > 0 && size < readBufferSize / 2 && readBuffer == nullptr) {
    readBuffer = static_cast<byte*>(os::heapAlloc(size_t(readBufferSize)));
    if (readBuffer == nullptr) readBufferSize = 0;
  }
  int got;
  int handedOut;
  if (rest > 0 && size < readBufferSize / 2) {
    got = readRaw(readBuffer, readBufferSize);
    handedOut = got < rest ? got : rest;
    if (handedOut > 0) memcpy(out + total, readBuffer, size_t(handedOut));
    if (got > 0) {
      bufferedPos = handedOut;
      bufferedEnd = got;
    }
  } else {
    got = readRaw(out + total, rest);
    handedOut = got;
  }
  if (got < 0) {
    knownPos = -1;
    if (reportErrors) errorHandler().readError(nullptr, name);
    return -1;
  }
  if (knownPos >= 0) knownPos += handedOut;
  return total + handedOut;
}

void File::useReadBuffer(int size) {
  if (size < 0) size = 0;
  if (size == readBufferSize) return;
  dropReadBuffer(true);
  os::heapFree(readBuffer);
  readBuffer = nullptr;
  readBufferSize = size;
}

void File::dropReadBuffer(bool syncPosition) {
  const int unread = bufferedEnd - bufferedPos;
  bufferedPos = bufferedEnd = 0;
  if (unread == 0) return;
  if (!syncPosition) {
    if (knownPos >= 0) knownPos += unread;
    return;
  }
  int64 pos = -1;
  bool ok = knownPos >= 0 ? os::seekFile(handle, knownPos, fromStart, &pos)
                          : os::seekFile(handle, -int64(unread), fromCurrent, &pos);
  knownPos = ok ? pos : -1;
  if (!ok && reportErrors) errorHandler().seekError(name);
}

byte File::readByte() {
  byte b = 0;
  return read(&b, 1) == 1 ? b : 0;
}

bool File::rawSeek(int64 offset, SeekOrigin origin) {
  if (!isOpen()) return true;
  if (offset < 0 && origin != fromStart) {
    offset += origin == fromCurrent ? tell() : length();
    origin = fromStart;
  }
  if (bufferedEnd > 0) {
    // The system's position is ahead of the file's by the unread bytes:
    // a relative seek counts from the file's.
    if (origin == fromCurrent) {
      offset += tell();
      origin = fromStart;
    }
    int64 start = knownPos - bufferedPos;
    if (origin == fromStart && knownPos >= 0 && offset >= start && offset <= start + bufferedEnd) {
      bufferedPos = int(offset - start);
      knownPos = offset;
      return true;
    }
    dropReadBuffer(false);
  }
  if (origin == fromStart && knownPos >= 0 && offset == knownPos) return true;
  int64 pos = -1;
  bool ok = os::seekFile(handle, offset, origin, &pos);
  knownPos = ok ? pos : -1;
  return ok;
}

bool File::seek(int64 offset, SeekOrigin origin) {
  if (rawSeek(offset, origin)) return true;
  if (reportErrors) errorHandler().seekError(name);
  return false;
}

int64 File::tell() {
  if (knownPos >= 0) return knownPos;
  int64 pos = 0;
  if (os::seekFile(handle, 0, fromCurrent, &pos)) {
    knownPos = pos - (bufferedEnd - bufferedPos);
    return knownPos;
  }
  if (reportErrors) errorHandler().seekError(name);
  return -1;
}

int64 File::length() {
  FilePositionGuard guard(*this);
  seek(0, fromEnd);
  return tell();
}

void File::preallocate(int64 size) {
  if (bufferedEnd > 0) dropReadBuffer(true);
  if (isOpen() && os::preallocateFile(handle, size)) seek(0, fromStart);
}

bool File::truncate() {
  if (bufferedEnd > 0) dropReadBuffer(true);
  return os::truncateFile(handle);
}

bool File::isDevice() { return isOpen() && os::isDeviceFile(handle); }

bool File::closeAll() {
  gCloseAllDepth++;
  bool allOk = true;
  for (File*& slot : gOpenFiles) {
    File* file = slot;
    if (file == nullptr) continue;
    file->reportErrors = false;
    bool ok = file->createdHere ? file->closeAndDelete() : file->close();
    if (ok) slot = nullptr;
    else allOk = false;
  }
  gCloseAllDepth--;
  return allOk;
}

FilePositionGuard::FilePositionGuard(File& f) : file(f), savedPos(0), savedCloseCount(f.getCloseCount()) {
  // A guard over a closed file has nothing to restore.
  if (file.isOpen()) savedPos = file.tell();
  else savedCloseCount = ~savedCloseCount;
}

FilePositionGuard::~FilePositionGuard() {
  if (file.getCloseCount() == savedCloseCount) file.seek(savedPos, fromStart);
}
