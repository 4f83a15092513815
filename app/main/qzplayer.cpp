// Program entry: reads the options, picks the backend (a window when a
// display exists, else headless), and hands over to the application
// framework, which runs the application object's start-up, message loop and
// shut-down. The title path is the one word left over.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/afx/CodePage.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessRun.h"
#include "platform/backend/MemoryRanOut.h"
#include "platform/backend/StopRequest.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/kernel/PathMap.h"
#include "platform/mci/MciDevices.h"
#include "platform/mfc/WinApp.h"
#include "platform/user/Window.h"

namespace {

// Start-up makes the program's folder current, so the files named by the
// options are taken relative to the folder the program was started from.
std::string FromStartFolder(const char* path) {
  if (path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: qzplayer [--headless [--until MS | --frames N] [--out DIR] [--every MS]\n"
               "                [--events FILE] [--dialog-answers FILE] [--audio FILE]] [--] [TITLE]\n");
}

void Help() {
  Usage(stdout);
  std::printf(
      "Plays a title: a content file (.qzl) with its index file (.idx) beside it, or a runtime\n"
      "file (.qzr). Without TITLE the title named in qzinit.tbl beside the program is played,\n"
      "else an Open dialog asks for one.\n"
      "\n"
      "Headless (no window; virtual time that moves only as the run asks):\n"
      "  --headless            play without a window (also when no display is reachable)\n"
      "  --until MS            end after MS milliseconds of virtual time (default 5000)\n"
      "  --frames N            end after N repaints (1 or more; not with --until)\n"
      "  --out DIR             write a PNG frame at each repaint into DIR\n"
      "  --every MS            write a frame every MS milliseconds instead\n"
      "  --events FILE         replay timed input, one event a line, points in frame pixels:\n"
      "                        t=1200 click 100 200, t=1500 key VK_RIGHT, t=1600 char a,\n"
      "                        t=1650 char U+0020 (a character by its code; see the README)\n"
      "  --dialog-answers FILE answer message boxes and file dialogs in order, one a line:\n"
      "                        messagebox yes, open PATH, save PATH, folder PATH, dialog ID ok\n"
      "  --audio FILE          write the sound heard during the run to FILE (a wave file of\n"
      "                        32-bit float samples, as long as the run)\n"
      "Any of these options implies --headless.\n"
      "\n"
      "  --help                show this text\n"
      "  --version             show the version\n"
      "  --                    what follows is the title path, even when it starts with -\n"
      "Exit status: 0 when the title played (or the Open dialog was cancelled, or SIGTERM or\n"
      "SIGINT stopped it), 1 when the title could not be opened or played, a frame could not\n"
      "be written (or the --out folder made), the --audio file could not be written, memory\n"
      "ran out or the display was lost, 2 on bad usage (an empty word among them).\n");
}

// A count written in decimal digits only (no sign, space, exponent or
// base), up to max.
bool ParseCount(const char* text, long long max, long long& value) {
  if (!text[0] || std::strspn(text, "0123456789") != std::strlen(text)) return false;
  errno = 0;
  value = std::strtoll(text, nullptr, 10);
  return errno == 0 && value <= max;
}

// Makes the folder and its parents; on failure answers false with why.
bool MakeFolders(const std::string& path, std::string& why) {
  std::string part;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return false;
      }
    }
    if (i < path.size()) part.push_back(path[i]);
  }
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = "a file of that name is in the way";
    return false;
  }
  return true;
}

}  // namespace

static int PlayerMain(int argc, char** argv) {
  // Drives given by relative folders (QZ_DRIVE_D=media) count from the
  // folder the program was started in, not the program's own folder that
  // start-up makes current.
  qz::PathMapReset();
  bool headless = false;
  HeadlessRunOptions run;
  std::string answers;
  std::string title;
  bool optionsEnd = false;
  bool untilGiven = false, framesGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!optionsEnd && arg == "--") {
      // Words after "--" are no options: a title whose name starts with "-".
      optionsEnd = true;
      continue;
    }
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "qzplayer: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    // One title a run: a path that holds blanks comes quoted, as one word.
    auto takeTitle = [&] {
      // An empty word (an unset variable in a script, say) names no file,
      // wherever it stands: it is refused rather than taken for "no title".
      if (arg.empty()) {
        std::fprintf(stderr, "qzplayer: an empty word is no title path\n");
        Usage(stderr);
        return false;
      }
      if (title.empty()) {
        title = arg;
        return true;
      }
      std::fprintf(stderr, "qzplayer: one title at a time, not both \"%s\" and \"%s\"\n", title.c_str(),
                   arg.c_str());
      Usage(stderr);
      return false;
    };
    long long n = 0;
    if (optionsEnd) {
      if (!takeTitle()) return 2;
    } else if (arg == "--headless") {
      headless = true;
    } else if (arg == "--until" || arg == "--frames" || arg == "--every") {
      const char* v = value(arg.c_str());
      if (!v) return 2;
      const long long most = arg == "--frames" ? 1000000 : 0x7FFFFFFF;
      if (!ParseCount(v, most, n)) {
        // A number past the bound is named as such, not as no number.
        if (v[0] && std::strspn(v, "0123456789") == std::strlen(v)) {
          std::fprintf(stderr, "qzplayer: %s takes a number up to %lld, not %s\n", arg.c_str(), most, v);
        } else {
          std::fprintf(stderr, "qzplayer: %s needs a number, not \"%s\"\n", arg.c_str(), v);
        }
        Usage(stderr);
        return 2;
      }
      // No frames to keep, or frames no time apart, asks for nothing.
      if (arg != "--until" && n == 0) {
        std::fprintf(stderr, "qzplayer: %s\n",
                     arg == "--frames" ? "--frames needs a count of 1 or more" : "--every needs a time of 1 ms or more");
        Usage(stderr);
        return 2;
      }
      // A run ends at a time or after a count of repaints, not at both.
      if ((arg == "--until" && framesGiven) || (arg == "--frames" && untilGiven)) {
        std::fprintf(stderr, "qzplayer: --until and --frames do not go together: a run ends at one of them\n");
        Usage(stderr);
        return 2;
      }
      if (arg == "--until") {
        run.untilMs = n;
        untilGiven = true;
      }
      if (arg == "--frames") {
        run.frames = static_cast<int>(n);
        framesGiven = true;
      }
      if (arg == "--every") run.everyMs = static_cast<std::uint32_t>(n);
      headless = true;
    } else if (arg == "--out" || arg == "--events" || arg == "--dialog-answers" || arg == "--audio") {
      const char* v = value(arg.c_str());
      if (!v) return 2;
      if (!*v) {
        std::fprintf(stderr, "qzplayer: %s needs a %s, not an empty word\n", arg.c_str(),
                     arg == "--out" ? "folder" : "file");
        Usage(stderr);
        return 2;
      }
      if (arg == "--out") run.outDir = FromStartFolder(v);
      if (arg == "--audio") run.audioFile = FromStartFolder(v);
      if (arg == "--events") run.eventsFile = FromStartFolder(v);
      if (arg == "--dialog-answers") answers = FromStartFolder(v);
      headless = true;
    } else if (arg == "--help" || arg == "-h") {
      Help();
      return 0;
    } else if (arg == "--version") {
      std::printf("qzplayer %s\n", QZ_VERSION);
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Any other word that starts with "-" is an option: a title of such a
      // name comes after "--".
      std::fprintf(stderr, "qzplayer: unknown option %s\n", arg.c_str());
      Usage(stderr);
      return 2;
    } else if (!takeTitle()) {
      return 2;
    }
  }

  // A path the file system cannot take is named as such rather than
  // reported as a title that does not open.
  if (!title.empty()) {
    std::string host = FromStartFolder(title.c_str());
    std::size_t longest = 0, from = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
      if (i == host.size() || host[i] == '/') {
        longest = std::max(longest, i - from);
        from = i + 1;
      }
    }
    if (host.size() >= PATH_MAX || longest > NAME_MAX) {
      std::fprintf(stderr,
                   "qzplayer: the title path is too long (%zu bytes, a name of %zu): the file system takes paths "
                   "of up to %d bytes with names of up to %d\n",
                   host.size(), longest, PATH_MAX - 1, NAME_MAX);
      return 1;
    }
  }

  if (!answers.empty()) {
    std::string error;
    if (!DialogResponderLoad(answers, error)) {
      std::fprintf(stderr, "qzplayer: %s\n", error.c_str());
      return 2;
    }
  }
  // A folder for the frames that cannot be made is a frame that cannot be
  // written: the run fails before it starts.
  if (std::string why; !run.outDir.empty() && !MakeFolders(run.outDir, why)) {
    std::fprintf(stderr, "qzplayer: cannot make the folder %s for the frames: %s\n", run.outDir.c_str(),
                 why.c_str());
    return 1;
  }

  // Texts reach standard error and message boxes in UTF-8 also once memory
  // has run out: the converters are opened while it is there.
  qz::OpenEncodings();

  // SIGINT and SIGTERM end the program, in a window as headless (where the
  // run ends on them as at its end time); caught before the window system
  // starts, which then leaves them to the program.
  CatchStopSignals();
  SetBackend(ChooseBackend(headless));
  // In a window, the dialogs' module and the libraries under it are loaded,
  // and room for a box is kept, while memory is there: a report made once a
  // title has taken it all still shows (in a box the window layer draws,
  // where GTK has no room) instead of being lost with a module that cannot
  // be loaded.
  DialogsKeepRoom();
  // MIDI is synthesised headless only when the sound is kept: loading the
  // sound font costs time that a run without --audio has no use for.
  if (!run.audioFile.empty()) SetHeadlessSynthesis(true);
  HeadlessRun driver;
  HeadlessBackend* virtualScreen = GetHeadlessBackend();
  if (virtualScreen) {
    std::string error;
    if (!driver.Start(*virtualScreen, run, error)) {
      std::fprintf(stderr, "qzplayer: %s\n", error.c_str());
      // A sound file that cannot be written fails the run as a frame does;
      // an input file that cannot be read is a wrong option.
      return driver.OutputUnwritable() ? 1 : 2;
    }
  }

  if (!AfxGetApp()) {
    std::fprintf(stderr,
                 "qzplayer: %s backend ready, title \"%s\": no application object is built into this program; "
                 "nothing was played\n",
                 GetBackend().Name(), title.c_str());
    driver.Stop();
    ResetBackend();
    return 0;
  }

  // The command line reaches the program in the title encoding, as every other
  // title string does; a path with names the code page cannot hold becomes
  // the Windows path that names them by their aliases, so that paths the
  // title builds on it lead back to the same folders.
  // So does a host path whose names hold characters a Windows name cannot
  // ('\\' in a folder's name): the path as a Windows path would split there.
  bool exact = false;
  std::string ansiTitle = qz::Utf8ToAnsi(title, &exact);
  struct stat st {};
  if (exact && title.find_first_of("\\:*?\"<>|") != std::string::npos &&
      stat(FromStartFolder(title.c_str()).c_str(), &st) == 0) {
    exact = false;
  }
  // A host path ('/' between its folders) becomes the Windows path of the
  // same file as well, "." and ".." gone: the title then has the one name
  // the player's own paths give it, and counts as open under it. A path
  // that starts with a drive letter is a Windows path, whatever separates
  // its folders.
  const bool drive = title.size() > 1 && title[1] == ':' && std::isalpha(static_cast<unsigned char>(title[0]));
  if (drive) std::replace(ansiTitle.begin(), ansiTitle.end(), '/', '\\');
  if (!drive && title.find('/') != std::string::npos) exact = false;
  title = exact || title.empty() ? ansiTitle : qz::PathMapToWindows(FromStartFolder(title.c_str()));
  int code = AfxWinMain(nullptr, nullptr, title.data(), SW_SHOWNORMAL);
  StopRequestHandled();
  if (virtualScreen) {
    if (driver.FrameLost()) {
      // The frame's own message said why; the run failed.
      std::fprintf(stderr, "qzplayer: %d frame%s written to %s before one could not be written\n",
                   driver.FramesWritten(), driver.FramesWritten() == 1 ? "" : "s", run.outDir.c_str());
      code = 1;
    } else if (!run.outDir.empty()) {
      std::fprintf(stderr, "qzplayer: %d frame%s written to %s\n", driver.FramesWritten(),
                   driver.FramesWritten() == 1 ? "" : "s", run.outDir.c_str());
    } else {
      std::fprintf(stderr, "qzplayer: %d frame%s shown\n", driver.FramesWritten(),
                   driver.FramesWritten() == 1 ? "" : "s");
    }
    driver.Stop();
    if (driver.AudioLost()) code = 1;
  }
  // Windows still open go now, while the objects they answer to exist.
  UserResetState();
  AfxResetState();
  ResetBackend();
  return code;
}

int main(int argc, char** argv) {
  // Memory that runs out where nothing else answers for it (start-up, the
  // message loop, shut-down) ends the program with a message, not an abort.
  try {
    return PlayerMain(argc, argv);
  } catch (const std::bad_alloc&) {
    qzmemory::SayMemoryRanOut();
    return 1;
  }
}
