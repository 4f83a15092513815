#include "platform/backend/HeadlessRun.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "platform/afx/CodePage.h"
#include "platform/backend/PngFile.h"
#include "platform/backend/WaveFile.h"
#include "platform/backend/StopRequest.h"
#include "platform/backend/VirtualKeys.h"

namespace {

// Points are pixels of the frames the run writes: the image of the window on
// top when the event comes, whatever its place on the screen.
BackendEvent Mouse(BackendEvent::Kind kind, int x, int y, int button) {
  BackendEvent e;
  e.kind = kind;
  e.window = BackendEvent::kTopWindow;
  e.x = x;
  e.y = y;
  e.button = button;
  return e;
}

BackendEvent Key(BackendEvent::Kind kind, unsigned vk) {
  BackendEvent e;
  e.kind = kind;
  e.vk = vk;
  return e;
}

// A drag moves the pointer in this many steps, this many ms apart.
constexpr int kDragSteps = 8;
constexpr int kDragStepMs = 20;

// The virtual key of a modifier name: "ctrl", "shift" or "alt"; -1 else.
int ModifierKey(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "ctrl") return VK_CONTROL;
  if (name == "shift") return VK_SHIFT;
  if (name == "alt") return VK_MENU;
  return -1;
}

// The character a word "U+" and one to six hex digits names, as UTF-8; false
// when the word is of another form, or names no character (0, a surrogate,
// past U+10FFFF).
bool CodeWord(const std::string& word, std::string& utf8, bool& isCode) {
  isCode = word.size() >= 3 && word.size() <= 8 && (word[0] == 'U' || word[0] == 'u') && word[1] == '+' &&
           word.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
  if (!isCode) return false;
  const unsigned long c = std::strtoul(word.c_str() + 2, nullptr, 16);
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  utf8.clear();
  if (c < 0x80) {
    utf8.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
    utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
    utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return true;
}

bool ParseNumber(const std::string& word, long long& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(word.c_str(), &end, 10);
  return end && *end == '\0' && value >= -1000000 && value <= 4000000000LL;
}

}  // namespace

bool ParseInputScript(const std::string& text, std::vector<ScriptedInput>& out, std::string& error) {
  // A byte-order mark that an editor put before the first line is no part
  // of it.
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  std::istringstream lines(text.rfind(kByteOrderMark, 0) == 0 ? text.substr(3) : text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    long long t = 0;
    if (w[0].rfind("t=", 0) != 0 || !ParseNumber(w[0].substr(2), t) || t < 0) {
      return fail("expected t=MS at the start");
    }
    if (w.size() < 2) return fail("missing action");
    const std::string& action = w[1];
    auto at = [&](const BackendEvent& e) { out.push_back(ScriptedInput{static_cast<std::uint32_t>(t), e}); };
    using K = BackendEvent::Kind;
    if (action == "click" || action == "dblclick" || action == "move" || action == "down" || action == "up" ||
        action == "rclick" || action == "rdown" || action == "rup") {
      long long x = 0, y = 0;
      if (w.size() != 4 || !ParseNumber(w[2], x) || !ParseNumber(w[3], y)) return fail(action + " needs X Y");
      int ix = static_cast<int>(x), iy = static_cast<int>(y);
      at(Mouse(K::MouseMove, ix, iy, 0));
      int button = action[0] == 'r' ? 2 : 1;
      if (action == "click" || action == "rclick") {
        at(Mouse(K::MouseDown, ix, iy, button));
        at(Mouse(K::MouseUp, ix, iy, button));
      } else if (action == "dblclick") {
        for (int i = 0; i < 2; ++i) {
          at(Mouse(K::MouseDown, ix, iy, 1));
          at(Mouse(K::MouseUp, ix, iy, 1));
        }
      } else if (action == "down" || action == "rdown") {
        at(Mouse(K::MouseDown, ix, iy, button));
      } else if (action == "up" || action == "rup") {
        at(Mouse(K::MouseUp, ix, iy, button));
      }
    } else if (action == "drag") {
      long long v[4] = {};
      if (w.size() != 6) return fail("drag needs X1 Y1 X2 Y2");
      for (int i = 0; i < 4; ++i)
        if (!ParseNumber(w[2 + i], v[i])) return fail("drag needs X1 Y1 X2 Y2");
      const int x1 = static_cast<int>(v[0]), y1 = static_cast<int>(v[1]);
      const int x2 = static_cast<int>(v[2]), y2 = static_cast<int>(v[3]);
      at(Mouse(K::MouseMove, x1, y1, 0));
      at(Mouse(K::MouseDown, x1, y1, 1));
      // The pointer travels in even steps with the button held, one step
      // every kDragStepMs, so that each step is taken on its own.
      auto later = [&](int step, const BackendEvent& e) {
        out.push_back(ScriptedInput{static_cast<std::uint32_t>(t + step * kDragStepMs), e});
      };
      for (int i = 1; i <= kDragSteps; ++i)
        later(i, Mouse(K::MouseMove, x1 + (x2 - x1) * i / kDragSteps, y1 + (y2 - y1) * i / kDragSteps, 0));
      later(kDragSteps + 1, Mouse(K::MouseUp, x2, y2, 1));
    } else if (action == "key" || action == "keydown" || action == "keyup") {
      if (w.size() != 3) return fail(action + " needs a key name");
      // Modifiers go before the key: ctrl+shift+A holds Ctrl and Shift
      // around the key's press.
      std::vector<unsigned> held;
      std::string name = w[2];
      for (std::size_t plus; (plus = name.find('+')) != std::string::npos && plus + 1 < name.size();) {
        int modifier = ModifierKey(name.substr(0, plus));
        if (modifier < 0) return fail("unknown modifier " + name.substr(0, plus));
        held.push_back(static_cast<unsigned>(modifier));
        name = name.substr(plus + 1);
      }
      int vk = VirtualKeyFromName(name.c_str());
      if (vk < 0) return fail("unknown key " + w[2]);
      for (unsigned m : held) at(Key(K::KeyDown, m));
      if (action != "keyup") at(Key(K::KeyDown, static_cast<unsigned>(vk)));
      if (action != "keydown") at(Key(K::KeyUp, static_cast<unsigned>(vk)));
      for (auto m = held.rbegin(); m != held.rend(); ++m) at(Key(K::KeyUp, *m));
    } else if (action == "char") {
      // The file is UTF-8; the program takes typed text in the title
      // encoding, a byte a message, as from a keyboard. A character a word
      // cannot hold (a blank, '#') is named by its code: U+0020.
      if (w.size() != 3) return fail("char needs one character, or U+ and its code (U+0020 a space)");
      std::string utf8 = w[2], bytes;
      bool isCode = false;
      if (!CodeWord(w[2], utf8, isCode) && isCode) return fail(w[2] + " is no character");
      if (!qz::ConvertEncoding(utf8, "UTF-8", "GBK", bytes)) {
        return fail("the title encoding has no character for " + w[2]);
      }
      for (unsigned char c : bytes) {
        BackendEvent e;
        e.kind = K::Char;
        e.ch = c;
        at(e);
      }
    } else {
      return fail("unknown action " + action);
    }
  }
  return true;
}

void HeadlessRun::CatchStopSignals() { ::CatchStopSignals(); }

void HeadlessRun::ResetStopSignal() { ResetStopRequest(); }

HeadlessRun::~HeadlessRun() { Stop(); }

bool HeadlessRun::Start(HeadlessBackend& backend, const HeadlessRunOptions& options, std::string& error) {
  Stop();
  options_ = options;
  outputUnwritable_ = false;
  if (options_.untilMs < 0 && options_.frames < 0) options_.untilMs = kDefaultHeadlessRunMs;
  std::vector<ScriptedInput> input;
  if (!options_.eventsFile.empty()) {
    // A folder opens but reads as nothing: it is refused as a file that
    // cannot be read, not played as no input.
    std::error_code folderError;
    std::ifstream in(options_.eventsFile, std::ios::binary);
    if (!in || std::filesystem::is_directory(options_.eventsFile, folderError)) {
      error = "cannot read " + options_.eventsFile;
      return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!ParseInputScript(text.str(), input, error)) {
      error = options_.eventsFile + ": " + error;
      return false;
    }
  }
  if (!options_.audioFile.empty()) {
    audio_ = std::fopen(options_.audioFile.c_str(), "wb");
    if (!audio_) {
      error = "cannot write " + options_.audioFile + ": " + std::strerror(errno);
      outputUnwritable_ = true;
      return false;
    }
    // The header is written again with its sizes when the run stops.
    audioFormat_ = backend.AudioOutFormat();
    audioFrames_ = 0;
    audioStreamKnown_ = false;
    WriteWaveHeader(audio_, audioFormat_, 0);
  }
  backend_ = &backend;
  start_ = backend.Now();
  nextFrame_ = start_ + options_.everyMs;
  finished_ = false;
  frames_ = 0;
  frameLost_ = false;
  if (!options_.outDir.empty()) {
    // Frames of the screen's width need nothing more; a path of frame
    // numbers of up to ten digits fits.
    png_.Reserve(backend.ScreenSize().cx);
    framePath_.reserve(options_.outDir.size() + 32);
    lastFrame_.reserve(options_.outDir.size() + 32);
  }
  held_ = std::move(input);
  shown_ = false;
  heldAtMs_ = -1;
  const std::uint32_t top = backend.TopWindow();
  const HeadlessBackend::NativeWindow* w = top ? backend.Window(top) : nullptr;
  if (w && w->image.width > 0 && w->spec.takesInput) Shown();
  backend.SetClockObserver(this);
  backend.SetPresentObserver([this](std::uint32_t id, const GdiSurface& image) {
    if (finished_ || !backend_ || id != backend_->TopWindow()) return;
    const bool first = !shown_;
    // Input is held for a window that takes it: a start-up picture shows
    // before the title's window and takes none.
    const HeadlessBackend::NativeWindow* shown = backend_->Window(id);
    if ((first || !held_.empty()) && shown && shown->spec.takesInput) Shown();
    // A run whose end came before the first picture ends with it, once the
    // held input has gone in (at the next look at the clock).
    if (options_.everyMs == 0 || (first && EndPassed(backend_->Now()))) TakeFrame(image);
  });
  if (audio_) backend.SetAudioObserver([this](const float* samples, int frames) { RecordAudio(samples, frames); });
  return true;
}

void HeadlessRun::RecordAudio(const float* samples, int frames) {
  if (!audio_ || !backend_ || frames <= 0) return;
  const AudioFormat format = backend_->AudioOutFormat();
  if (format.rate != audioFormat_.rate || format.channels != audioFormat_.channels) return;
  // A stream started anew (after a stop) begins at its own start time.
  const std::uint32_t streamStart = backend_->AudioStartTime();
  if (!audioStreamKnown_ || streamStart != audioStreamStart_) {
    audioStreamKnown_ = true;
    audioStreamStart_ = streamStart;
    audioStreamFrames_ = 0;
  }
  const std::int64_t at = static_cast<std::int64_t>(static_cast<std::int32_t>(streamStart - start_)) *
                              format.rate / 1000 +
                          static_cast<std::int64_t>(audioStreamFrames_);
  audioStreamFrames_ += static_cast<std::uint64_t>(frames);
  // The block's frames inside the run: after its start, and before its end
  // once that has come (the clock's last step is pulled after the run has
  // ended at its end time).
  std::int64_t end = at + frames;
  if (finished_) end = std::min(end, FramesOfRun(finishedAt_));
  const std::int64_t from = std::max<std::int64_t>(at, static_cast<std::int64_t>(audioFrames_));
  if (end <= from) return;
  if (from > static_cast<std::int64_t>(audioFrames_)) WriteAudioFrames(nullptr, static_cast<std::uint64_t>(from) - audioFrames_);
  WriteAudioFrames(samples + static_cast<std::size_t>(from - at) * static_cast<std::size_t>(format.channels),
                   static_cast<std::uint64_t>(end - from));
}

std::int64_t HeadlessRun::FramesOfRun(std::uint32_t until) const {
  return static_cast<std::int64_t>(static_cast<std::uint32_t>(until - start_)) * audioFormat_.rate / 1000;
}

void HeadlessRun::WriteAudioFrames(const float* samples, std::uint64_t frames) {
  static const float kSilence[256] = {};
  const std::uint64_t count = frames * static_cast<std::uint64_t>(audioFormat_.channels);
  if (audioErrno_ != 0) return;
  errno = 0;
  std::size_t written = 0, wanted = 0;
  if (samples) {
    wanted = static_cast<std::size_t>(count);
    written = std::fwrite(samples, sizeof(float), wanted, audio_);
  } else {
    for (std::uint64_t done = 0; done < count && written == wanted; done += 256) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(256, count - done));
      wanted += n;
      written += std::fwrite(kSilence, sizeof(float), n, audio_);
    }
  }
  if (written != wanted) audioErrno_ = errno ? errno : EIO;
  audioFrames_ += frames;
}

void HeadlessRun::CloseAudio() {
  if (!audio_) return;
  // The file lasts as long as the run did.
  const std::int64_t want = FramesOfRun(finished_ ? finishedAt_ : (backend_ ? backend_->Now() : start_));
  if (want > static_cast<std::int64_t>(audioFrames_)) WriteAudioFrames(nullptr, static_cast<std::uint64_t>(want) - audioFrames_);
  // The sizes go into the header where the output can go back to it (a pipe
  // keeps the header it began with, sizes unknown).
  if (audioErrno_ == 0 && std::fflush(audio_) != 0) audioErrno_ = errno ? errno : EIO;
  if (audioErrno_ == 0 && std::fseek(audio_, 0, SEEK_SET) == 0) WriteWaveHeader(audio_, audioFormat_, audioFrames_);
  if (std::fclose(audio_) != 0 && audioErrno_ == 0) audioErrno_ = errno ? errno : EIO;
  audio_ = nullptr;
  if (audioErrno_ != 0) {
    audioLost_ = true;
    std::fprintf(stderr, "qzplayer: cannot write %s: %s\n", options_.audioFile.c_str(), std::strerror(audioErrno_));
  }
}

void HeadlessRun::Shown() {
  // Input due before the title could take it comes in its order once the
  // program has done what its first picture set going and waits (the clock
  // moves on only then), its first tick among it. (A key that came with the
  // picture ran its program before that tick, and what the program did to
  // the page's objects was lost.)
  // Input that cannot be scheduled for lack of memory stays held and is
  // tried again at the next picture.
  shown_ = true;
  const std::uint32_t after = backend_->Now() + 1;
  std::size_t scheduled = 0;
  try {
    for (const ScriptedInput& s : held_) {
      const std::uint32_t due = start_ + s.time;
      const bool early = static_cast<std::int32_t>(due - after) < 0;
      backend_->Schedule(early ? after : due, s.event);
      if (early) heldAtMs_ = static_cast<std::uint32_t>(after - start_);
      ++scheduled;
    }
  } catch (const std::bad_alloc&) {
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(scheduled));
}

std::int64_t HeadlessRun::EndMs(std::uint32_t now) const {
  std::int64_t end = options_.untilMs >= 0 ? options_.untilMs : kLongestHeadlessRunMs;
  if (!shown_ && EndPassed(now)) end = kLongestHeadlessRunMs;
  // The program takes in the held input before the clock moves on.
  return heldAtMs_ >= 0 ? std::max(end, heldAtMs_ + 1) : end;
}

bool HeadlessRun::EndPassed(std::uint32_t now) const {
  std::int64_t end = options_.untilMs >= 0 ? options_.untilMs : kLongestHeadlessRunMs;
  return static_cast<std::int32_t>(now - (start_ + static_cast<std::uint32_t>(end))) >= 0;
}

void HeadlessRun::Stop() {
  CloseAudio();
  if (!backend_) return;
  backend_->SetClockObserver(nullptr);
  backend_->SetPresentObserver(nullptr);
  if (!options_.audioFile.empty()) backend_->SetAudioObserver(nullptr);
  backend_ = nullptr;
}

bool HeadlessRun::NextTime(std::uint32_t& time) {
  // A stop signal is due at once.
  if (StopRequested() && !finished_ && backend_) {
    time = backend_->Now();
    return true;
  }
  if (finished_) {
    time = finishedAt_ + kHeadlessWatchdogMs;
    return true;
  }
  bool have = true;
  // The run ends at its end time once the title's window has shown and the
  // input held until then has come, and after the longest run at the latest.
  time = start_ + static_cast<std::uint32_t>(EndMs(backend_->Now()));
  if (options_.everyMs != 0 && (!have || static_cast<std::int32_t>(nextFrame_ - time) < 0)) {
    time = nextFrame_;
    have = true;
  }
  return have;
}

void HeadlessRun::OnTime(std::uint32_t now) {
  if (StopRequested() && !finished_) {
    Finish();
    return;
  }
  if (finished_) {
    if (static_cast<std::int32_t>(now - (finishedAt_ + kHeadlessWatchdogMs)) >= 0) {
      std::fprintf(stderr, "qzplayer: the program did not end %u ms after the end of the run; stopping it\n",
                   kHeadlessWatchdogMs);
      std::fflush(nullptr);
      std::_Exit(3);
    }
    return;
  }
  if (options_.everyMs != 0 && static_cast<std::int32_t>(now - nextFrame_) >= 0) {
    nextFrame_ += options_.everyMs;
    std::uint32_t top = backend_->TopWindow();
    const HeadlessBackend::NativeWindow* w = top ? backend_->Window(top) : nullptr;
    if (w && w->image.width > 0) TakeFrame(w->image);
  }
  const std::int64_t end = EndMs(now);
  if (!finished_ && static_cast<std::int32_t>(now - (start_ + static_cast<std::uint32_t>(end))) >= 0) {
    if (options_.untilMs < 0) {
      std::fprintf(stderr, "qzplayer: only %d of %d frames came in %lld ms of virtual time; ending the run\n",
                   frames_, options_.frames, static_cast<long long>(end));
    } else if (!shown_) {
      std::fprintf(stderr, "qzplayer: no window of the title showed in %lld ms of virtual time; ending the run\n",
                   static_cast<long long>(end));
    }
    Finish();
  }
}

void HeadlessRun::TakeFrame(const GdiSurface& image) {
  if (finished_) return;
  if (!options_.outDir.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", frames_);
    framePath_.assign(options_.outDir);
    framePath_.append(name);
    if (png_.Write(framePath_.c_str(), image)) {
      lastFrame_ = framePath_;
    } else if (image.width > 0 && image.height > 0) {
      // A frame that cannot be written (the message says why) ends the run
      // as a failure: frames after it would be lost the same way.
      frameLost_ = true;
      Finish();
      return;
    }
  }
  ++frames_;
  if (options_.frames >= 0 && frames_ >= options_.frames) Finish();
}

void HeadlessRun::Finish() {
  if (finished_ || !backend_) return;
  finished_ = true;
  finishedAt_ = backend_->Now();
  // The window layer releases buttons still held before it posts WM_QUIT,
  // so that loops waiting for a release end.
  BackendEvent e;
  e.kind = BackendEvent::Kind::Quit;
  backend_->Inject(e);
}
