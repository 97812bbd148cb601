/*
 * Turns EntryTime records into and out of Windows file times through the os layer's local-time
 * conversions, and packs or unpacks the DOS date-time. fromFileTime derives the day of the year
 * itself, and toFileTime rebuilds from whole seconds plus the remainder. The comparisons go
 * through file times, where an unset record counts as 0.
 */
#include "platform/entry_time.h"

#include "os/os.h"

namespace {

const byte kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void EntryTime::fromFileTime(uint64 fileTime) {
  *this = EntryTime();
  uint64 local;
  os::SystemTime st;
  if (!os::fileTimeToLocal(fileTime, &local) || !os::fileTimeToSystemTime(local, &st)) return;
  year = st.year;
  month = st.month;
  day = st.day;
  hour = st.hour;
  minute = st.minute;
  second = st.second;
  weekday = st.weekday;
  yearDay = day - 1;
  // Adds the days of the months before this one: 1 March 2024 gives 0 + 31 + 28 = 59, and the leap
  // day below makes it 60.
  for (int m = 1; m < month && m <= 12; m++) yearDay += kMonthDays[m - 1];
  if (month > 2 && isLeapYear(year)) yearDay++;
  // The part below the second, milliseconds included: the local time less
  // the same fields with milliseconds 0.
  st.milliseconds = 0;
  uint64 whole;
  // Only the low 32 bits are subtracted: the gap is under one second, so the unsigned difference
  // is exact even when the low halves wrap.
  if (os::systemTimeToFileTime(st, &whole)) remainder = int32_t(uint32(local) - uint32(whole));
}

uint64 EntryTime::toFileTime() const {
  os::SystemTime st = {year, month, 0, day, hour, minute, second, 0};
  uint64 local, utc;
  if (!os::systemTimeToFileTime(st, &local)) return 0;
  local += uint64(int64(remainder));
  if (!os::localToFileTime(local, &utc)) return 0;
  return utc;
}

uint64 EntryTime::toFileTime64() const { return year == 0 ? 0 : toFileTime(); }

uint32 EntryTime::toDosTime() const {
  // Seconds are halved to fit five bits, so 45 s is stored as 22 and read back by fromDosTime as
  // 44.
  return uint32(second / 2) | uint32(minute) << 5 | uint32(hour) << 11 | uint32(day) << 16 | uint32(month) << 21 |
         uint32(year - 1980) << 25;
}

void EntryTime::fromDosTime(uint32 dosTime) {
  second = int32_t(dosTime & 0x1F) * 2;
  minute = int32_t((dosTime >> 5) & 0x3F);
  hour = int32_t((dosTime >> 11) & 0x1F);
  day = int32_t((dosTime >> 16) & 0x1F);
  month = int32_t((dosTime >> 21) & 0x0F);
  year = int32_t(dosTime >> 25) + 1980;
  remainder = 0;
}

bool isSameTime(const EntryTime& a, const EntryTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.remainder == b.remainder;
}

bool isNewer(const EntryTime& a, const EntryTime& b) { return int64(a.toFileTime64()) > int64(b.toFileTime64()); }

bool isNewerOrSame(const EntryTime& a, const EntryTime& b) { return isNewer(a, b) || isSameTime(a, b); }
