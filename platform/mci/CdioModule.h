// The disc reader of the "cdaudio" device. It lives in a module of its own
// over libcdio and its paranoia reader (only mci/cdio/CdioModule.cpp includes
// them), loaded the first time a CD-audio device is opened. A disc is a drive
// (a device such as /dev/sr0) or a disc image (a CUE sheet with its BIN, and
// the other image kinds libcdio reads), both read the same way.
#pragma once

struct CdioFUNCS {
  // The drive the system names first, or null when it knows none.
  const char* (*defaultDrive)();
  // The disc in the drive or image at source, or null when none can be read.
  void* (*open)(const char* source);
  void (*close)(void* disc);
  // The number of tracks; *first takes the number of the first track.
  int (*tracks)(void* disc, int* first);
  // Track t's first sector (logical sector number), its sector count and
  // whether it holds audio; 0 for a track the disc does not have.
  int (*track)(void* disc, int t, long* start, long* sectors, int* audio);
  // Reads count audio sectors from sector lsn into samples (588 stereo
  // frames of 16-bit samples each, host byte order); answers the sectors read.
  long (*read)(void* disc, long lsn, long count, short* samples);
};
// The module's file, looked for next to the program; its entry QzCdio
// answers the operations above.
constexpr const char* kCdioModule = "libqz_cdio.so";
// One audio sector: 1/75 s of 44.1 kHz stereo.
constexpr int kCdFramesPerSector = 588;
constexpr int kCdSectorsPerSecond = 75;
