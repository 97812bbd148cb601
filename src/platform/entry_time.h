// EntryTime: a local time stamp as the archive and the file system see it,
// with conversions to and from Windows file times (100 ns units since 1601,
// UTC) and the DOS date-time of the archive format. Year 0 means not set.
#pragma once

#include "platform/defs.h"

struct EntryTime {
  int32_t year = 0;
  int32_t month = 0;  // 1 to 12
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t remainder = 0;  // below the second, in 100 ns units
  int32_t weekday = 0;    // 0 = Sunday
  int32_t yearDay = 0;    // 0 = 1 January

  // From a UTC file time, in local time; every field is filled. A time the
  // system cannot convert leaves the record unset (year 0).
  void fromFileTime(uint64 fileTime);
  // To a UTC file time; 0 when the fields do not make a valid date.
  uint64 toFileTime() const;
  // toFileTime, or 0 when the time is not set.
  uint64 toFileTime64() const;
  uint32 toDosTime() const;
  // Weekday and day of the year are left as they are.
  void fromDosTime(uint32 dosTime);
  bool isSet() const { return year != 0; }
};

// Same year, month, day, hour, minute, second and remainder.
bool isSameTime(const EntryTime& a, const EntryTime& b);
// a is later than b; a time not set is older than any set time.
bool isNewer(const EntryTime& a, const EntryTime& b);
bool isNewerOrSame(const EntryTime& a, const EntryTime& b);
bool isLeapYear(int year);
