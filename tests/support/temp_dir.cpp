/*
 * Creates a uniquely or fixedly named folder under the system temporary folder, removes it with
 * its contents on destruction, and maps relative names with either slash onto it. Every other
 * method builds its path from root, which the constructors set once.
 */
#include "temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>

// Draws random names until create_directory reports a newly made folder, so an existing folder is
// never reused; the loop has no retry limit.
TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 gen(seed());
  for (;;) {
    root = std::filesystem::temp_directory_path() / ("vek-test-" + std::to_string(gen() % 1000000000));
    if (std::filesystem::create_directory(root)) break;
  }
}

TempDir::TempDir(const std::string& fixedName) {
  root = std::filesystem::temp_directory_path() / ("vek-test-" + fixedName);
  std::error_code ec;
  // Removal errors, such as a missing folder, are ignored; create_directories throws if creation
  // fails.
  std::filesystem::remove_all(root, ec);
  std::filesystem::create_directories(root);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files left by a test would stop the removal on Windows.
  for (auto& e : std::filesystem::recursive_directory_iterator(root, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root, ec);
}

std::filesystem::path TempDir::resolve(const std::string& relative) const {
  std::string r = relative;
  for (char& c : r) {
    if (c == '\\' || c == '/') c = char(std::filesystem::path::preferred_separator);
  }
  // An empty name gives the folder itself, because root / "" would add a trailing separator.
  return r.empty() ? root : root / r;
}

std::string TempDir::name(const std::string& relative) const {
  // The relative part is appended as it stands: its bytes are ANSI text for
  // the system, which a path object would read differently on Windows.
  std::string result = root.string();
  if (relative.empty()) return result;
  result += char(std::filesystem::path::preferred_separator);
  for (char c : relative) {
    result += c == '\\' || c == '/' ? char(std::filesystem::path::preferred_separator) : c;
  }
  return result;
}

std::u16string TempDir::wideName(const std::u16string& relative) const { return (root / relative).u16string(); }

void TempDir::writeFile(const std::string& relative, const std::string& bytes) const {
  std::ofstream out(resolve(relative), std::ios::binary);
  out << bytes;
}

std::string TempDir::readFile(const std::string& relative) const {
  std::ifstream in(resolve(relative), std::ios::binary);
  // A missing file leaves the stream failed, so the result is an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::exists(const std::string& relative) const { return std::filesystem::exists(resolve(relative)); }
