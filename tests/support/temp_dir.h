// TempDir: a fresh folder under the system's temporary folder, removed with
// everything in it when the object ends. Paths come back as narrow text in
// the ANSI code page with the system's separator, ready for File and the
// other name-taking helpers.
//
// A death test's child process may run the test body again from its start
// (always on Windows), so a folder that parent and child must share gets a
// fixed name: TempDir("name") empties and reuses it.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& fixedName);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root; }
  // The folder itself, or a name below it ('\' or '/' separate parts),
  // as ANSI text (the relative part's bytes are kept as they are).
  std::string name(const std::string& relative = "") const;
  std::u16string wideName(const std::u16string& relative) const;
  // Files below the folder by ASCII names (use path() for others).
  void writeFile(const std::string& relative, const std::string& bytes) const;
  std::string readFile(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  std::filesystem::path resolve(const std::string& relative) const;
  std::filesystem::path root;
};
