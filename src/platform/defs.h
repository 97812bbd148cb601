// Basic types and sizes shared by every subsystem.
#pragma once

#include <cstddef>
#include <cstdint>

using byte = uint8_t;
using uint = unsigned int;
using int64 = int64_t;
using uint64 = uint64_t;
using uint32 = uint32_t;
using uint16 = uint16_t;

// A UTF-16 code unit. Wide names are UTF-16 on every platform; the Windows
// seam hands them to the W calls as they are.
using wchar = char16_t;

// Name buffers hold this many characters, terminator included, in both forms.
constexpr int kNameSize = 1024;
// Password buffers, in bytes.
constexpr int kPasswordSize = 128;

// Process exit codes, merged by the ErrorHandler.
enum ExitCode : int {
  Ok = 0,
  Warning = 1,
  Fatal = 2,
  Corrupt = 3,
  WriteFailed = 5,
  OpenFailed = 6,
  NoMemory = 8,
  CreateFailed = 9,
  UserBreak = 255,
};
