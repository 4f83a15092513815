// A scratch folder under the system temporary folder, removed with its
// contents when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X characters, so it needs a buffer it may change.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qzkernelXXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string Join(const std::string& rel) const { return path_ + "/" + rel; }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(Join(rel)); }
  void WriteFile(const std::string& rel, const std::string& bytes) const {
    // Binary mode keeps the bytes as given, zeros included. The folder must exist already; MakeDir
    // creates it with its parents.
    std::ofstream out(Join(rel), std::ios::binary);
    out << bytes;
  }
  std::string ReadFile(const std::string& rel) const {
    std::ifstream in(Join(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};
