// Fuzzes sound files as titles play them: the bytes are opened as a wave
// file by the "waveaudio" device (measured in every time format) and as
// MPEG audio by tunedeck; each is played from its start and from a later
// place for a while of the headless clock (the mixer pulls and resamples
// the sound), and closed.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/mci/Mci.h"
#include "platform/tunedeck/Tunedeck.h"

namespace {

HeadlessBackend* g_backend = nullptr;

DWORD Status(UINT id, DWORD item) {
  MCI_STATUS_PARMS p{};
  p.dwItem = item;
  mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p));
  return static_cast<DWORD>(p.dwReturn);
}

void PlayWave(const std::string& path) {
  MCI_OPEN_PARMSA open{};
  open.lpstrElementName = path.c_str();
  open.lpstrDeviceType = "waveaudio";
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open)) != 0)
    return;
  const UINT id = open.wDeviceID;
  for (DWORD format : {DWORD{MCI_FORMAT_SAMPLES}, DWORD{MCI_FORMAT_BYTES}, DWORD{MCI_FORMAT_MILLISECONDS}}) {
    MCI_SET_PARMS set{0, format, 0};
    mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
    Status(id, MCI_STATUS_LENGTH);
  }
  const DWORD length = Status(id, MCI_STATUS_LENGTH);
  MCI_PLAY_PARMS play{0, 0, 0};
  mciSendCommandA(id, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
  g_backend->Advance(120);
  play.dwFrom = length / 2;
  mciSendCommandA(id, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
  g_backend->Advance(120);
  Status(id, MCI_STATUS_POSITION);
  mciSendCommandA(id, MCI_CLOSE, 0, 0);
}

void PlayMpeg(const std::string& path) {
  UINT handle = 0;
  if (!MP3Open(path.c_str(), &handle)) return;
  int tenths = 0;
  MP3GetSoundLength(handle, &tenths);
  MP3PlaySoundID(nullptr, handle, 0, 0, 0);
  g_backend->Advance(120);
  MP3SeekSound(handle, tenths / 2, 8);
  MP3PlaySoundID(nullptr, handle, tenths / 2, 0, 4);
  g_backend->Advance(120);
  MP3GetSoundCurPos(handle, &tenths);
  MP3CloseSound(handle);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto backend = std::make_unique<HeadlessBackend>();
  g_backend = backend.get();
  SetBackend(std::move(backend));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = qzfuzz::WriteScratchFile("sound.wav", data, size);
  PlayWave(path);
  PlayMpeg(path);
  return 0;
}
