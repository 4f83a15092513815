// A temporary folder made current for one test; the font files are opened
// by bare name in the current folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "render/BitmapFont.h"
#include "render/FontDirectory.h"
#include "render/FontFiles.h"
#include "render/ScratchArena.h"
#include "tests/support/fonts/FontFixtures.h"

// Construction order matters: the old working directory is saved before the switch, and loader
// state is cleared once the new one is current. Destruction clears that state again and returns to
// the old directory before deleting. The working directory belongs to the whole process, so two of
// these must not overlap across threads.
class FontTestFolder {
 public:
  FontTestFolder() {
    char tmpl[] = "/tmp/qzfontsXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    ResetAll();
  }
  ~FontTestFolder() {
    ResetAll();
    std::filesystem::current_path(old_);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Write(const std::string& name, const fontfix::Bytes& data) { fontfix::WriteFile(dir_ + "/" + name, data); }
  const std::string& Path() const { return dir_; }

  static void ResetAll() {
    ResetBitmapFonts();
    ResetFontFiles();
    ResetFontDirectory();
    ClearLoaderError();
  }

 private:
  std::string dir_;
  std::filesystem::path old_;
};

inline std::string LoaderMessage() {
  const char* m = TheScratchArena().lastErrorMessage;
  return m ? m : "";
}
