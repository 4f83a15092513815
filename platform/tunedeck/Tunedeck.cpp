#include "platform/tunedeck/Tunedeck.h"

#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "platform/kernel/PathMap.h"
#include "platform/mci/AudioMixer.h"

namespace {

constexpr UINT kFirstHandle = 0xC000, kLastHandle = 0xFFFE;
constexpr DWORD kNotify = 1, kWait = 2, kFrom = 4, kTo = 8;
constexpr DWORD kSeekStart = 0x100, kSeekEnd = 0x200, kSeekTo = 8;

class Mp3VOICE : public StreamVOICE {
 public:
  Mp3VOICE(mpg123_handle* mh, int rate, int channels) : mh_(mh) {
    sourceRate_ = rate;
    sourceChannels_ = channels;
  }

 protected:
  long ReadSource(float* dst, long frames) override {
    const std::size_t frameBytes = static_cast<std::size_t>(sourceChannels_) * sizeof(float);
    std::size_t done = 0;
    int rc = MPG123_NEW_FORMAT;
    // A notice of a new format delivers nothing; the output format is fixed
    // at open, so the read is repeated.
    for (int tries = 0; rc == MPG123_NEW_FORMAT && done == 0 && tries < 4; ++tries)
      rc = mpg123_read(mh_, reinterpret_cast<unsigned char*>(dst), static_cast<std::size_t>(frames) * frameBytes, &done);
    if (rc != MPG123_OK && rc != MPG123_DONE && done == 0) return 0;
    return static_cast<long>(done / frameBytes);
  }
  void SeekSource(std::int64_t frame) override { mpg123_seek(mh_, static_cast<off_t>(frame), SEEK_SET); }

 private:
  mpg123_handle* mh_;
};

struct Mp3SOUND {
  Mp3SOUND(UINT id, mpg123_handle* mh, int rate, int channels, std::int64_t samples)
      : mh(mh), rate(rate), samples(samples), voice(mh, rate, channels), cursor(id) {
    cursor.SetEndHook([this] { Halt(); });
  }
  ~Mp3SOUND() {
    Halt();
    AudioMIXER::Get().RemoveVoice(&voice);
    mpg123_delete(mh);
  }
  void Halt() {
    MixerLOCK lock;
    voice.Halt();
  }
  DWORD LengthMs() const { return static_cast<DWORD>(samples * 1000 / rate); }
  void Start(DWORD fromMs, DWORD toMs) {
    {
      MixerLOCK lock;
      voice.Begin(static_cast<std::int64_t>(fromMs) * rate / 1000, static_cast<std::int64_t>(toMs) * rate / 1000);
    }
    AudioMIXER::Get().AddVoice(&voice);
  }
  mpg123_handle* mh;
  int rate;
  std::int64_t samples;
  Mp3VOICE voice;
  PlayCURSOR cursor;
  DWORD playTo = 0;
};

std::map<UINT, std::unique_ptr<Mp3SOUND>>& Sounds() {
  static std::map<UINT, std::unique_ptr<Mp3SOUND>> sounds;
  return sounds;
}

Mp3SOUND* Find(UINT handle) {
  auto it = Sounds().find(handle);
  return it == Sounds().end() ? nullptr : it->second.get();
}

// Opens and measures a file; null when it is not MPEG audio.
mpg123_handle* OpenFile(LPCSTR path, int& rate, int& channels, std::int64_t& samples) {
  if (!path) return nullptr;
  std::string host = qz::PathMapToHost(path);
  struct stat st {};
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  mpg123_init();
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return nullptr;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // The mixer reads 32-bit float frames. The output format must be chosen
  // before the stream's format is read: the decoder settles its output
  // when it meets the first frame and keeps it afterwards.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  std::size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (std::size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  long r = 0;
  int ch = 0, enc = 0;
  if (mpg123_open(mh, host.c_str()) != MPG123_OK || mpg123_getformat(mh, &r, &ch, &enc) != MPG123_OK || r <= 0 ||
      ch <= 0 || ch > 2 || enc != MPG123_ENC_FLOAT_32) {
    mpg123_delete(mh);
    return nullptr;
  }
  mpg123_scan(mh);
  off_t length = mpg123_length(mh);
  if (length < 0) length = 0;
  rate = static_cast<int>(r);
  channels = ch;
  samples = length;
  return mh;
}

// Handles go round the range rather than the lowest free one being taken
// again at once: an end notice of a sound just closed, still in the queue,
// then never names the sound opened after it.
UINT& NextFree() {
  static UINT next = kFirstHandle;
  return next;
}

UINT NextHandle() {
  UINT& next = NextFree();
  for (UINT tries = 0; tries < kLastHandle - kFirstHandle + 1; ++tries) {
    const UINT h = next;
    next = next == kLastHandle ? kFirstHandle : next + 1;
    if (!Sounds().count(h)) return h;
  }
  return 0;
}

}  // namespace

BOOL MP3Open(LPCSTR path, UINT* handle) {
  int rate = 0, channels = 0;
  std::int64_t samples = 0;
  mpg123_handle* mh = OpenFile(path, rate, channels, samples);
  if (!mh) return FALSE;
  UINT h = NextHandle();
  if (!h) {
    mpg123_delete(mh);
    return FALSE;
  }
  Sounds()[h] = std::make_unique<Mp3SOUND>(h, mh, rate, channels, samples);
  if (handle) *handle = h;
  return TRUE;
}

BOOL MP3PlaySoundID(HWND window, UINT handle, int from, int to, DWORD flags) {
  Mp3SOUND* s = Find(handle);
  if (!s) return FALSE;
  const DWORD length = s->LengthMs();
  DWORD start = (flags & kFrom) ? static_cast<DWORD>(from < 0 ? 0 : from) * 100 : s->cursor.Position();
  DWORD end = (flags & kTo) ? static_cast<DWORD>(to < 0 ? 0 : to) * 100 : length;
  if (end > length) end = length;
  if (start > length) return FALSE;
  if (end < start) end = start;
  s->playTo = end;
  // The sound first, the clock after (the sound output may take a while to
  // start, and the clock would end the play before the last of it).
  s->Start(start, end);
  s->cursor.Play(start, end, (flags & kNotify) ? window : nullptr);
  if (flags & kWait) s->cursor.WaitForEnd();
  return TRUE;
}

BOOL MP3PlaySound(HWND window, LPCSTR path, int from, int to, DWORD flags, UINT* handle) {
  UINT h = 0;
  if (!MP3Open(path, &h)) return FALSE;
  if (!MP3PlaySoundID(window, h, from, to, flags)) {
    MP3CloseSound(h);
    return FALSE;
  }
  if (handle) *handle = h;
  return TRUE;
}

BOOL MP3SeekSound(UINT handle, int tenths, DWORD flags) {
  Mp3SOUND* s = Find(handle);
  if (!s) return FALSE;
  DWORD target = 0;
  if (flags & kSeekEnd) target = s->LengthMs();
  else if (flags & kSeekTo) target = static_cast<DWORD>(tenths < 0 ? 0 : tenths) * 100;
  else if (!(flags & kSeekStart)) return FALSE;
  if (target > s->LengthMs()) return FALSE;
  // A playing sound plays on from the new place, a paused one stays paused.
  s->Halt();
  if (s->cursor.Seek(target)) s->Start(target, std::max(target, s->playTo));
  return TRUE;
}

BOOL MP3PauseSound(UINT handle) {
  Mp3SOUND* s = Find(handle);
  if (!s) return FALSE;
  s->Halt();
  s->cursor.Pause();
  return TRUE;
}

BOOL MP3ResumeSound(UINT handle) {
  Mp3SOUND* s = Find(handle);
  if (!s) return FALSE;
  if (!s->cursor.IsPaused()) return TRUE;
  const DWORD at = s->cursor.Position();
  s->Start(at, s->playTo);
  s->cursor.Resume();
  return TRUE;
}

BOOL MP3GetSoundLength(UINT handle, int* tenths) {
  Mp3SOUND* s = Find(handle);
  if (!s || !tenths) return FALSE;
  *tenths = static_cast<int>(s->LengthMs() / 100);
  return TRUE;
}

BOOL MP3GetSoundLength2(LPCSTR path, int* tenths) {
  int rate = 0, channels = 0;
  std::int64_t samples = 0;
  mpg123_handle* mh = OpenFile(path, rate, channels, samples);
  if (!mh || !tenths) {
    if (mh) mpg123_delete(mh);
    return FALSE;
  }
  *tenths = static_cast<int>(samples * 10 / rate);
  mpg123_delete(mh);
  return TRUE;
}

BOOL MP3GetSoundCurPos(UINT handle, int* tenths) {
  Mp3SOUND* s = Find(handle);
  if (!s || !tenths) return FALSE;
  *tenths = static_cast<int>(s->cursor.Position() / 100);
  return TRUE;
}

void MP3CloseSound(UINT handle) {
  auto it = Sounds().find(handle);
  if (it == Sounds().end()) return;
  it->second->cursor.Stop();
  Sounds().erase(it);
}

void TunedeckReset() {
  Sounds().clear();
  NextFree() = kFirstHandle;
}
