// Windows: the wide command line, converted to UTF-8 where it lines up with argv.
#include <windows.h>
#include <shellapi.h>

#include "os/os_args.h"

namespace os {
namespace {

std::string narrow(const wchar_t* text, UINT codePage) {
  int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text, -1, &out[0], size, nullptr, nullptr);
  // Both calls pass -1, so the counted size includes the terminating null; std::string keeps its
  // own terminator, so that one byte is dropped.
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  std::vector<std::string> out(argv, argv + argc);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return out;
  // Entries are paired by index, so on a count mismatch every argument keeps argv's bytes, and the
  // array is still freed below.
  if (count == argc) {
    for (int i = 0; i < argc; i++) {
      if (narrow(wide[i], CP_ACP) == out[i]) out[i] = narrow(wide[i], CP_UTF8);
    }
  }
  LocalFree(wide);
  return out;
}

}  // namespace os
