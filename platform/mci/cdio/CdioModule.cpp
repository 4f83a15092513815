// The CD-audio device's disc reader over libcdio, a module of its own: the
// program loads it the first time a "cdaudio" device is opened
// (platform/mci/CdAudioDevice.cpp).
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <cstring>

#include "platform/mci/CdioModule.h"

namespace {

struct DISC {
  CdIo_t* cdio = nullptr;
  cdrom_drive_t* drive = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
  long next = -1;  // the sector the reader is positioned at
  ~DISC() {
    if (paranoia) cdio_paranoia_free(paranoia);
    if (drive) cdio_cddap_close_no_free_cdio(drive);
    if (cdio) cdio_destroy(cdio);
  }
};

const char* DefaultDrive() {
  static char* drive = nullptr;
  if (!drive) drive = cdio_get_default_device(nullptr);
  return drive;
}

void* Open(const char* source) {
  // Failures answer null; the device says what failed.
  cdio_loglevel_default = CDIO_LOG_ASSERT;
  if (!source || !*source) return nullptr;
  auto* d = new DISC;
  d->cdio = cdio_open(source, DRIVER_UNKNOWN);
  if (d->cdio && cdio_get_num_tracks(d->cdio) != CDIO_INVALID_TRACK) {
    d->drive = cdio_cddap_identify_cdio(d->cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (d->drive && cdio_cddap_open(d->drive) == 0) d->paranoia = cdio_paranoia_init(d->drive);
  }
  if (!d->paranoia) {
    delete d;
    return nullptr;
  }
  // An image reads exactly; a drive is read with overlap checks and
  // verification, skipping what cannot be read rather than stalling.
  const driver_id_t kind = cdio_get_driver_id(d->cdio);
  const bool image = kind == DRIVER_BINCUE || kind == DRIVER_CDRDAO || kind == DRIVER_NRG;
  paranoia_modeset(d->paranoia, image ? PARANOIA_MODE_DISABLE : (PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP));
  return d;
}

void Close(void* disc) { delete static_cast<DISC*>(disc); }

int Tracks(void* disc, int* first) {
  auto* d = static_cast<DISC*>(disc);
  *first = cdio_get_first_track_num(d->cdio);
  const track_t n = cdio_get_num_tracks(d->cdio);
  return n == CDIO_INVALID_TRACK ? 0 : n;
}

int Track(void* disc, int t, long* start, long* sectors, int* audio) {
  auto* d = static_cast<DISC*>(disc);
  if (t < 1 || t > 99) return 0;
  const lsn_t from = cdio_get_track_lsn(d->cdio, static_cast<track_t>(t));
  const lsn_t last = cdio_get_track_last_lsn(d->cdio, static_cast<track_t>(t));
  if (from == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < from) return 0;
  *start = from;
  *sectors = last - from + 1;
  *audio = cdio_get_track_format(d->cdio, static_cast<track_t>(t)) == TRACK_FORMAT_AUDIO;
  return 1;
}

long Read(void* disc, long lsn, long count, short* samples) {
  auto* d = static_cast<DISC*>(disc);
  long done = 0;
  if (d->next != lsn) {
    if (cdio_paranoia_seek(d->paranoia, static_cast<int32_t>(lsn), SEEK_SET) < 0) return 0;
    d->next = lsn;
  }
  for (; done < count; ++done) {
    const int16_t* sector = cdio_paranoia_read(d->paranoia, nullptr);
    if (!sector) break;
    std::memcpy(samples + done * 2 * kCdFramesPerSector, sector, CDIO_CD_FRAMESIZE_RAW);
    ++d->next;
  }
  return done;
}

const CdioFUNCS kFuncs = {DefaultDrive, Open, Close, Tracks, Track, Read};

}  // namespace

extern "C" __attribute__((visibility("default"))) const CdioFUNCS* QzCdio() { return &kFuncs; }
