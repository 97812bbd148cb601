// Temporary home of EntryTime until the platform layer's time helpers land;
// then this header only includes theirs. EntryTime is a local time stamp;
// year 0 means the time is not set.
#pragma once

#include "platform/defs.h"

struct EntryTime {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  // Below the second, in units of 100 ns.
  int32_t remainder = 0;
  // 0 = Sunday.
  int32_t weekday = 0;
  // 0 = 1 January.
  int32_t yearDay = 0;
};
