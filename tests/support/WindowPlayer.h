// The player started on a title in a real X window (a display the test
// started), and its top-level window once it shows.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/XKeyboard.h"

namespace qztest {

// Starts the sanitized player on folder/title on the display, its sound
// going nowhere.
inline StartedPROGRAM StartWindowPlayer(const std::filesystem::path& folder, const std::string& display,
                                        const char* title = "t.qzr") {
  return StartProgramIn(folder, {(std::filesystem::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string(), title},
                        {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                         "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
}

// Waits (up to a minute: a loaded machine) for the program's window to
// show; 0 when the program ended first or no window came.
inline unsigned long AwaitShownWindow(XKEYBOARD& desk, const StartedPROGRAM& p) {
  for (int tries = 0; tries < 6000; ++tries) {
    if (unsigned long window = desk.ShownWindowOf(p.pid)) return window;
    if (waitpid(p.pid, nullptr, WNOHANG) == p.pid) return 0;
    usleep(10000);
  }
  return 0;
}

}  // namespace qztest
