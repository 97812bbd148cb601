// EntryTime: DOS date-times, file time round trips and ordering.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "os/os.h"
#include "platform/entry_time.h"

namespace {

uint32 dos(int year, int month, int day, int hour, int minute, int second) {
  return uint32(second / 2) | uint32(minute) << 5 | uint32(hour) << 11 | uint32(day) << 16 | uint32(month) << 21 |
         uint32(year - 1980) << 25;
}

EntryTime make(int year, int month, int day, int hour, int minute, int second, int remainder = 0) {
  EntryTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.remainder = remainder;
  return t;
}

TEST(EntryTime, DosTimeRoundTrips) {
  struct Case {
    uint32 value;
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {0, 1980, 0, 0, 0, 0, 0},
      {dos(2004, 2, 29, 23, 59, 58), 2004, 2, 29, 23, 59, 58},
      {dos(2107, 12, 31, 23, 59, 58), 2107, 12, 31, 23, 59, 58},
      {0xFFFFFFFF, 2107, 15, 31, 31, 63, 62},  // every field at its bit limit
  };
  for (const Case& c : cases) {
    EntryTime t;
    t.fromDosTime(c.value);
    EXPECT_TRUE(isSameTime(t, make(c.year, c.month, c.day, c.hour, c.minute, c.second))) << std::hex << c.value;
    EXPECT_EQ(t.toDosTime(), c.value) << std::hex << c.value;
  }
  // Odd seconds are halved on the way in.
  EntryTime leap = make(2004, 2, 29, 23, 59, 59);
  EXPECT_EQ(leap.toDosTime() & 0x1F, 29u);
  EntryTime back;
  back.fromDosTime(leap.toDosTime());
  EXPECT_EQ(back.second, 58);
}

TEST(EntryTime, FileTimeRoundTripFillsEveryField) {
  struct Case {
    EntryTime time;
    int weekday, yearDay;
  };
  const Case cases[] = {
      {make(2004, 2, 29, 23, 59, 59, 1234567), 0, 59},  // Sunday, leap day
      {make(2023, 12, 31, 0, 0, 0), 0, 364},
      {make(2024, 3, 1, 12, 30, 15, 5), 5, 60},
      {make(1999, 7, 14, 6, 5, 4, 9999999), 3, 194},
  };
  for (const Case& c : cases) {
    uint64 ft = c.time.toFileTime();
    ASSERT_NE(ft, 0u);
    EntryTime back;
    back.fromFileTime(ft);
    EXPECT_TRUE(isSameTime(back, c.time)) << c.time.year << "-" << c.time.month;
    EXPECT_EQ(back.remainder, c.time.remainder);
    EXPECT_EQ(back.weekday, c.weekday) << c.time.year;
    EXPECT_EQ(back.yearDay, c.yearDay) << c.time.year;
  }
  // Fields that make no date give no file time.
  EXPECT_EQ(make(2001, 2, 30, 0, 0, 0).toFileTime(), 0u);
  EntryTime fromZeroDos;
  fromZeroDos.fromDosTime(0);
  EXPECT_EQ(fromZeroDos.toFileTime(), 0u);
}

TEST(EntryTime, Ordering) {
  EntryTime unset;
  EntryTime early = make(2001, 1, 1, 0, 0, 0);
  EntryTime late = make(2001, 1, 1, 0, 0, 0, 1);
  EXPECT_TRUE(isNewer(early, unset));
  EXPECT_FALSE(isNewer(unset, early));
  EXPECT_TRUE(isNewer(late, early));
  EXPECT_FALSE(isNewer(early, early));
  EXPECT_TRUE(isNewerOrSame(early, early));
  EXPECT_EQ(unset.toFileTime64(), 0u);
  EXPECT_TRUE(isLeapYear(2000));
  EXPECT_FALSE(isLeapYear(1900));
  EXPECT_TRUE(isLeapYear(2024));
}

#ifndef _WIN32
// Local times become UTC as mktime makes them, also where the offset
// changes (a skipped and a repeated hour) and for times met one after the
// other as an archive's files come, which take a shortcut between changes.
// A zone with the European rules; walked in 20-minute steps over three
// days around each change, forwards and back.
TEST(EntryTime, LocalTimesBecomeUtcAsMktimeMakesThem) {
  const char* saved = getenv("TZ");
  std::string savedTz = saved != nullptr ? saved : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  const int64 kEpochDifference = 11644473600LL;
  auto expected = [](int64 localSecs) {
    time_t t = time_t(localSecs);
    struct tm fields;
    gmtime_r(&t, &fields);
    fields.tm_isdst = -1;
    return int64(mktime(&fields));
  };
  // 2021-03-28 01:00 UTC and 2021-10-31 01:00 UTC: the changes.
  for (int64 change : {int64(1616893200), int64(1635642000)}) {
    for (int direction : {1, -1}) {
      for (int step = 0; step <= 3 * 72; step++) {
        int64 localSecs = change + (direction > 0 ? step - 108 : 108 - step) * 1200;
        uint64 local = uint64(localSecs + kEpochDifference) * 10000000u + 1234567u;
        uint64 utc = 0;
        ASSERT_TRUE(os::localToFileTime(local, &utc));
        EXPECT_EQ(int64(utc / 10000000u) - kEpochDifference, expected(localSecs)) << localSecs;
        EXPECT_EQ(utc % 10000000u, 1234567u);
      }
    }
  }
  if (saved != nullptr) setenv("TZ", savedTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}
#endif

}  // namespace
