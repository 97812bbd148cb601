// Folders, attributes, times and folder enumeration on POSIX. The read-only
// attribute is the absence of every write bit; a folder is what stat says
// it is; times convert through the C library's local time rules. Folder
// enumeration reads the whole folder and keeps the names that match the
// mask by the system's own wildcard rules (case-insensitive, as on
// Windows); there are no 8.3 names.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "os/os.h"
#include "os/posix_support.h"
#include "os/wildcard.h"

namespace os {

using namespace posix;

namespace {

constexpr uint64 kTicksPerSecond = 10000000;
constexpr uint64 kTicksPerDay = kTicksPerSecond * 86400;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64 kEpochDifference = 11644473600LL;

uint64 fileTimeOf(const struct timespec& ts) {
  int64 secs = int64(ts.tv_sec) + kEpochDifference;
  if (secs < 0) return 0;
  return uint64(secs) * kTicksPerSecond + uint64(ts.tv_nsec) / 100;
}

struct timespec timespecOf(uint64 fileTime) {
  struct timespec ts;
  ts.tv_sec = time_t(int64(fileTime / kTicksPerSecond) - kEpochDifference);
  ts.tv_nsec = long(fileTime % kTicksPerSecond) * 100;
  return ts;
}

uint32 attributesOf(const struct stat& st) {
  uint32 attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if ((st.st_mode & 0222) == 0) attributes |= kAttrReadOnly;
  return attributes;
}

bool mkdirPath(const Path& path) {
  if (!path.ok) {
    setLastError(kErrorFilenameTooLong);
    return false;
  }
  if (::mkdir(path.text, 0777) != 0) {
    // Windows reports a missing parent as "path not found".
    setLastError(errno == ENOENT ? kErrorPathNotFound : errorFromErrno(errno));
    return false;
  }
  return true;
}

uint32 attributesOfPath(const Path& path) {
  struct stat st;
  if (!path.ok) {
    setLastError(kErrorFilenameTooLong);
    return kInvalidAttributes;
  }
  if (::stat(path.text, &st) != 0) {
    setLastErrorFromErrno();
    return kInvalidAttributes;
  }
  return attributesOf(st);
}

bool setAttributesOfPath(const Path& path, uint32 attributes) {
  struct stat st;
  if (!path.ok) {
    setLastError(kErrorFilenameTooLong);
    return false;
  }
  if (::stat(path.text, &st) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  // Read-only means nothing for a Windows folder's contents, while a folder
  // without write bits could not receive files here: folders keep theirs.
  if (S_ISDIR(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~mode_t(0222);
  } else if ((mode & 0222) == 0) {
    mode_t mask = umask(0);
    umask(mask);
    // Writable for everyone who may read it, as far as the umask allows.
    mode |= (S_IWUSR | ((mode & 0044) >> 1)) & ~mask;
  }
  if (mode != (st.st_mode & 07777) && ::chmod(path.text, mode) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  return true;
}

// Days since 1601-01-01 of a calendar date, and back.
int64 daysFromCivil(int64 y, int64 m, int64 d) {
  y -= m <= 2;
  int64 era = (y >= 0 ? y : y - 399) / 400;
  int64 yoe = y - era * 400;
  int64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 134774;  // 1970 epoch, then 1601
}

void civilFromDays(int64 z, int* y, int* m, int* d) {
  z -= 134774;
  z += 719468;
  int64 era = (z >= 0 ? z : z - 146096) / 146097;
  int64 doe = z - era * 146097;
  int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64 mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(yoe + era * 400 + (*m <= 2));
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

bool hasWildcard(const wchar* s) {
  for (; *s != 0; s++) {
    if (*s == '*' || *s == '?') return true;
  }
  return false;
}

// An open enumeration: the folder, the mask's name part, and either a
// directory stream or, for a mask without wildcards, nothing more to read.
struct Search {
  DIR* dir;
  Path folder;
  wchar pattern[kNameSize];
};

void fillEntry(const struct stat& st, FindEntry* out) {
  out->attributes = attributesOf(st);
  out->size = S_ISDIR(st.st_mode) ? 0 : uint64(st.st_size);
  out->writeTime = fileTimeOf(st.st_mtim);
  out->accessTime = fileTimeOf(st.st_atim);
  // The system keeps no creation time that stat reports; the modification
  // time stands in for it.
  out->creationTime = out->writeTime;
  out->shortName[0] = 0;
  out->wideShortName[0] = 0;
  out->name[0] = 0;
}

bool readMatch(Search* s, FindEntry* out) {
  if (s->dir == nullptr) {
    setLastError(kErrorNoMoreFiles);
    return false;
  }
  for (;;) {
    errno = 0;
    struct dirent* e = readdir(s->dir);
    if (e == nullptr) {
      setLastError(errno != 0 ? errorFromErrno(errno) : kErrorNoMoreFiles);
      return false;
    }
    if (!wideFromUtf8(e->d_name, out->wideName, kNameSize)) continue;
    if (!wildcardMatchW(s->pattern, out->wideName, false)) continue;
    struct stat st;
    if (fstatat(dirfd(s->dir), e->d_name, &st, 0) != 0 &&
        fstatat(dirfd(s->dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    fillEntry(st, out);
    return true;
  }
}

FindHandle findFirst(const wchar* mask, FindEntry* out) {
  const wchar* namePart = mask;
  for (const wchar* p = mask; *p != 0; p++) {
    if (*p == '\\' || *p == '/') namePart = p + 1;
  }
  if (*namePart == 0) {
    setLastError(kErrorFileNotFound);
    return nullptr;
  }
  Search* s = static_cast<Search*>(malloc(sizeof(Search)));
  if (s == nullptr) {
    setLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  s->dir = nullptr;
  size_t folderLen = size_t(namePart - mask);
  size_t n = 0;
  for (; namePart[n] != 0 && n + 1 < kNameSize; n++) s->pattern[n] = namePart[n];
  s->pattern[n] = 0;
  wchar folder[kNameSize];
  if (folderLen >= kNameSize) folderLen = kNameSize - 1;
  memcpy(folder, mask, folderLen * sizeof(wchar));
  folder[folderLen] = 0;
  if (folderLen == 0) {
    folder[0] = '.';
    folder[1] = 0;
  }
  pathFromWide(folder, s->folder);

  if (!hasWildcard(s->pattern)) {
    // One name: look it up directly, with the file system's own case rules.
    Path full;
    pathFromWide(mask, full);
    struct stat st;
    if (!full.ok || ::stat(full.text, &st) != 0) {
      if (!full.ok) setLastError(kErrorFilenameTooLong);
      else setLastError(errno == ENOTDIR ? kErrorPathNotFound : errorFromErrno(errno));
      free(s);
      return nullptr;
    }
    memcpy(out->wideName, s->pattern, (n + 1) * sizeof(wchar));
    fillEntry(st, out);
    return s;
  }
  s->dir = s->folder.ok ? opendir(s->folder.text) : nullptr;
  if (s->dir == nullptr) {
    setLastError(errno == ENOENT ? kErrorPathNotFound : errorFromErrno(errno));
    free(s);
    return nullptr;
  }
  if (!readMatch(s, out)) {
    closedir(s->dir);
    free(s);
    setLastError(kErrorFileNotFound);
    return nullptr;
  }
  return s;
}

void narrowNames(FindEntry* out) {
  if (!wideToAnsi(out->wideName, out->name, kNameSize)) out->name[0] = 0;
  out->shortName[0] = 0;
}

}  // namespace

bool createDirectoryA(const char* name) {
  Path path;
  pathFromAnsi(name, path);
  return mkdirPath(path);
}

bool createDirectoryW(const wchar* name) {
  Path path;
  pathFromWide(name, path);
  return mkdirPath(path);
}

uint32 getFileAttributesA(const char* name) {
  Path path;
  pathFromAnsi(name, path);
  return attributesOfPath(path);
}

uint32 getFileAttributesW(const wchar* name) {
  Path path;
  pathFromWide(name, path);
  return attributesOfPath(path);
}

namespace {

bool isRegularPath(const Path& path) {
  struct stat st;
  if (!path.ok) {
    setLastError(kErrorFilenameTooLong);
    return false;
  }
  if (::stat(path.text, &st) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  return S_ISREG(st.st_mode);
}

}  // namespace

bool isRegularFileA(const char* name) {
  Path path;
  pathFromAnsi(name, path);
  return isRegularPath(path);
}

bool isRegularFileW(const wchar* name) {
  Path path;
  pathFromWide(name, path);
  return isRegularPath(path);
}

bool setFileAttributesA(const char* name, uint32 attributes) {
  Path path;
  pathFromAnsi(name, path);
  return setAttributesOfPath(path, attributes);
}

bool setFileAttributesW(const wchar* name, uint32 attributes) {
  Path path;
  pathFromWide(name, path);
  return setAttributesOfPath(path, attributes);
}

bool getFullPathNameA(const char* src, char* out, uint32 size) {
  // Built in a work buffer: the current folder (unless src is absolute),
  // then src's components, with "." dropped and ".." taking one away.
  char work[kNameSize * 2];
  size_t len = 0;
  bool absolute = src[0] == '\\' || src[0] == '/';
  if (!absolute) {
    char cwd[kNameSize * 4];
    wchar wideCwd[kNameSize];
    if (getcwd(cwd, sizeof(cwd)) == nullptr || !wideFromUtf8(cwd, wideCwd, kNameSize) ||
        !wideToAnsi(wideCwd, work, kNameSize)) {
      setLastError(kErrorFilenameTooLong);
      return false;
    }
    len = strlen(work);
  }
  for (size_t i = 0; i < len; i++) {
    if (work[i] == '/') work[i] = '\\';
  }
  if (len > 0 && work[len - 1] == '\\') len--;
  const char* p = src;
  while (*p != 0) {
    while (*p == '\\' || *p == '/') p++;
    const char* start = p;
    while (*p != 0 && *p != '\\' && *p != '/') p++;
    size_t n = size_t(p - start);
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      while (len > 0 && work[len - 1] != '\\') len--;
      if (len > 0) len--;
      continue;
    }
    if (len + 1 + n >= sizeof(work)) {
      setLastError(kErrorFilenameTooLong);
      return false;
    }
    work[len++] = '\\';
    memcpy(work + len, start, n);
    len += n;
  }
  size_t srcLen = strlen(src);
  bool trailing = srcLen > 0 && (src[srcLen - 1] == '\\' || src[srcLen - 1] == '/');
  if (len == 0 || trailing) work[len++] = '\\';
  if (len + 1 > size) {
    setLastError(kErrorFilenameTooLong);
    return false;
  }
  memcpy(out, work, len);
  out[len] = 0;
  return true;
}

bool setFileTimesA(const char* name, const uint64* creation, const uint64* access, const uint64* write) {
  Path path;
  pathFromAnsi(name, path);
  if (!path.ok) {
    setLastError(kErrorFilenameTooLong);
    return false;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = times[0];
  if (access != nullptr) times[0] = timespecOf(*access);
  if (write != nullptr) times[1] = timespecOf(*write);
  if (utimensat(AT_FDCWD, path.text, times, 0) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  return true;
}

bool fileTimeToLocal(uint64 utc, uint64* local) {
  time_t t = time_t(int64(utc / kTicksPerSecond) - kEpochDifference);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  int64 shifted = int64(utc) + int64(tm.tm_gmtoff) * int64(kTicksPerSecond);
  if (shifted < 0) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  *local = uint64(shifted);
  return true;
}

namespace {

// localtime_r reads the zone data once per process; TZ is compared here
// so that a changed value is still taken into account, as mktime would.
// True when the zone changed (and at the first call).
bool followZoneChange() {
  // lastTz: '=' and the value of TZ when last seen, empty when it was unset
  // ("?" before the first call). A value too long to keep is read each time.
  static char lastTz[256] = "?";
  const char* tz = getenv("TZ");
  size_t length = tz != nullptr ? strlen(tz) + 1 : 0;
  bool same =
      length < sizeof(lastTz) && (tz == nullptr ? lastTz[0] == 0 : lastTz[0] == '=' && strcmp(lastTz + 1, tz) == 0);
  if (!same) {
    tzset();
    if (tz == nullptr) {
      lastTz[0] = 0;
    } else if (length < sizeof(lastTz)) {
      lastTz[0] = '=';
      memcpy(lastTz + 1, tz, length);
    }
  }
  return !same;
}

// The zone's offset east of UTC at `t`, in seconds, for the zone that
// followZoneChange last saw.
bool zoneOffsetAt(time_t t, long* offset) {
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return false;
  *offset = tm.tm_gmtoff;
  return true;
}

}  // namespace

bool localToFileTime(uint64 local, uint64* utc) {
  // mktime looks at the zone file again on every call (a system call per
  // extracted file). Where the offset is the same a day before and after,
  // the answer is simply the local time less that offset, which is what
  // mktime gives there; near a change of offset (a skipped or repeated
  // hour) mktime decides, as before.
  //
  // The files of an archive mostly have times close to each other. A time
  // within six hours of one whose offset was found the same a day before
  // and after names an instant at most 20 hours from it (six and the
  // largest zone offset, 14), inside the two days where that offset held,
  // away from any change: it takes that offset without asking the zone
  // again (three lookups per extracted file otherwise).
  static bool steadyKnown = false;
  static int64 steadySecs = 0;
  static long steadyOffset = 0;
  constexpr int64 kSteadyReach = 6 * 3600;
  if (local < 0x8000000000000000ULL) {
    int64 localSecs = int64(local / kTicksPerSecond) - kEpochDifference;
    if (followZoneChange()) steadyKnown = false;
    long before = 0, at = 0, after = 0;
    bool steady = steadyKnown && localSecs - steadySecs <= kSteadyReach && steadySecs - localSecs <= kSteadyReach;
    if (steady) {
      at = steadyOffset;
    } else if (zoneOffsetAt(time_t(localSecs - 86400), &before) && zoneOffsetAt(time_t(localSecs), &at) &&
               zoneOffsetAt(time_t(localSecs + 86400), &after) && before == at && at == after) {
      steady = true;
      steadyKnown = true;
      steadySecs = localSecs;
      steadyOffset = at;
    }
    if (steady) {
      int64 secs = localSecs - int64(at) + kEpochDifference;
      if (secs >= 0) {
        *utc = uint64(secs) * kTicksPerSecond + local % kTicksPerSecond;
        return true;
      }
    }
  }
  SystemTime st;
  if (!fileTimeToSystemTime(local, &st)) return false;
  struct tm tm;
  memset(&tm, 0, sizeof(tm));
  tm.tm_year = st.year - 1900;
  tm.tm_mon = st.month - 1;
  tm.tm_mday = st.day;
  tm.tm_hour = st.hour;
  tm.tm_min = st.minute;
  tm.tm_sec = st.second;
  tm.tm_isdst = -1;
  errno = 0;
  time_t t = mktime(&tm);
  int64 secs = int64(t) + kEpochDifference;
  if ((t == time_t(-1) && errno != 0) || secs < 0) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  *utc = uint64(secs) * kTicksPerSecond + local % kTicksPerSecond;
  return true;
}

bool fileTimeToSystemTime(uint64 time, SystemTime* out) {
  if (time >= 0x8000000000000000ULL) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  int64 days = int64(time / kTicksPerDay);
  uint64 rest = time % kTicksPerDay;
  civilFromDays(days, &out->year, &out->month, &out->day);
  out->weekday = int((days + 1) % 7);  // 1601-01-01 was a Monday
  out->hour = int(rest / (kTicksPerSecond * 3600));
  out->minute = int(rest / (kTicksPerSecond * 60) % 60);
  out->second = int(rest / kTicksPerSecond % 60);
  out->milliseconds = int(rest / 10000 % 1000);
  return true;
}

bool systemTimeToFileTime(const SystemTime& in, uint64* out) {
  if (in.year < 1601 || in.year > 30827 || in.month < 1 || in.month > 12 || in.day < 1 ||
      in.day > daysInMonth(in.year, in.month) || in.hour < 0 || in.hour > 23 || in.minute < 0 || in.minute > 59 ||
      in.second < 0 || in.second > 59 || in.milliseconds < 0 || in.milliseconds > 999) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  uint64 days = uint64(daysFromCivil(in.year, in.month, in.day));
  *out = days * kTicksPerDay + (uint64(in.hour) * 3600 + uint64(in.minute) * 60 + uint64(in.second)) * kTicksPerSecond +
         uint64(in.milliseconds) * 10000;
  return true;
}

FindHandle findFirstW(const wchar* mask, FindEntry* out) { return findFirst(mask, out); }

FindHandle findFirstA(const char* mask, FindEntry* out) {
  wchar wideMask[kNameSize];
  if (!ansiToWide(mask, wideMask, kNameSize)) {
    setLastError(kErrorFilenameTooLong);
    return nullptr;
  }
  FindHandle h = findFirst(wideMask, out);
  if (h != nullptr) narrowNames(out);
  return h;
}

bool findNextW(FindHandle h, FindEntry* out) { return readMatch(static_cast<Search*>(h), out); }

bool findNextA(FindHandle h, FindEntry* out) {
  if (!readMatch(static_cast<Search*>(h), out)) return false;
  narrowNames(out);
  return true;
}

void findClose(FindHandle h) {
  Search* s = static_cast<Search*>(h);
  if (s == nullptr) return;
  if (s->dir != nullptr) closedir(s->dir);
  free(s);
}

}  // namespace os
