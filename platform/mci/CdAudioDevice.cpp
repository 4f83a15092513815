// The "cdaudio" device: the audio tracks of a disc in a drive or of a disc
// image, played into the mixer through the disc reader module
// (platform/mci/CdioModule.h).
//
// Which disc a device reads: a title opens the device by type alone (the
// system's drive) or with a drive ("D:") as its element. A drive whose root
// in the drive table (QZ_DRIVE_D) names a device or a disc image is that
// disc; otherwise QZ_CDROM names it (a device such as /dev/sr0 or an image's
// CUE sheet), and without it the first drive the system knows.
//
// Positions run on one disc time line that starts with the first track. In
// milliseconds they count from there; MSF positions (minutes, seconds, frames
// of 1/75 s) are addresses on the disc, which put the first track two
// seconds in; TMSF positions are a track and the minutes, seconds and frames
// into it, and the track after the last stands for the end of the disc.
// Lengths in either form are minutes, seconds and frames.
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/backend/PlatformModule.h"
#include "platform/kernel/PathMap.h"
#include "platform/mci/CdioModule.h"
#include "platform/mci/MciDevices.h"

namespace {

const CdioFUNCS* CdioModule() {
  static const CdioFUNCS* funcs = LoadModuleTable<CdioFUNCS>(kCdioModule, "QzCdio", "CD-audio reader",
                                                             "CD-audio devices cannot be opened");
  return funcs;
}

// Milliseconds of a sector count, rounded up so that the sector of a
// position in milliseconds (rounded down) gives the count back.
DWORD SectorsToMs(long sectors) { return static_cast<DWORD>((static_cast<std::int64_t>(sectors) * 40 + 2) / 3); }
long MsToSectors(DWORD ms) { return static_cast<long>(static_cast<std::int64_t>(ms) * 3 / 40); }

DWORD MakeMsf(long sectors) {
  const long minutes = sectors / (60 * kCdSectorsPerSecond);
  const long seconds = sectors / kCdSectorsPerSecond % 60;
  const long frames = sectors % kCdSectorsPerSecond;
  return static_cast<DWORD>(std::min(minutes, 255L)) | static_cast<DWORD>(seconds) << 8 |
         static_cast<DWORD>(frames) << 16;
}
long MsfSectors(DWORD msf, int shift) {
  const long minutes = (msf >> shift) & 0xFF, seconds = (msf >> (shift + 8)) & 0xFF,
             frames = (msf >> (shift + 16)) & 0xFF;
  return (minutes * 60 + seconds) * kCdSectorsPerSecond + frames;
}

// Disc addresses put the first sector two seconds in.
constexpr long kLeadIn = 2 * kCdSectorsPerSecond;
// A position that names no place on the disc (a track it does not have).
constexpr DWORD kNowhere = 0xFFFFFFFFu;

struct TRACK {
  long start = 0;  // sectors from the first track's start
  long sectors = 0;
  bool audio = true;
};

class CdVOICE : public StreamVOICE {
 public:
  CdVOICE(const CdioFUNCS* io, void* disc, long base, const std::vector<TRACK>* tracks)
      : io_(io), disc_(disc), base_(base), tracks_(tracks) {
    sourceRate_ = 44100;
    sourceChannels_ = 2;
  }

 protected:
  long ReadSource(float* dst, long frames) override {
    long done = 0;
    while (done < frames) {
      const long sector = frame_ / kCdFramesPerSector;
      if (sector != held_ && !Load(sector)) break;
      const long at = frame_ % kCdFramesPerSector;
      const long n = std::min(frames - done, kCdFramesPerSector - at);
      for (long i = 0; i < n * 2; ++i)
        dst[done * 2 + i] = static_cast<float>(sector_[static_cast<std::size_t>(at * 2 + i)]) / 32768.0f;
      done += n;
      frame_ += n;
    }
    return done;
  }
  void SeekSource(std::int64_t frame) override { frame_ = static_cast<long>(frame); }

 private:
  // The sector's samples; a sector of a data track is silence.
  bool Load(long sector) {
    const TRACK* track = nullptr;
    for (const TRACK& t : *tracks_)
      if (sector >= t.start && sector < t.start + t.sectors) track = &t;
    if (!track) return false;
    sector_.assign(2 * kCdFramesPerSector, 0);
    if (track->audio && io_->read(disc_, base_ + sector, 1, sector_.data()) != 1) return false;
    held_ = sector;
    return true;
  }
  const CdioFUNCS* io_;
  void* disc_;
  long base_;
  const std::vector<TRACK>* tracks_;
  long frame_ = 0;
  long held_ = -1;
  std::vector<short> sector_;
};

class CdAudioDEVICE : public MciDEVICE {
 public:
  CdAudioDEVICE(UINT id, const CdioFUNCS* io, void* disc, int firstTrack, long base, std::vector<TRACK> tracks)
      : MciDEVICE(id, "cdaudio"),
        io_(io),
        disc_(disc),
        firstTrack_(firstTrack),
        tracks_(std::move(tracks)),
        voice_(io, disc, base, &tracks_) {
    Cursor().SetEndHook([this] { HaltVoice(); });
  }
  ~CdAudioDEVICE() override {
    AudioMIXER::Get().RemoveVoice(&voice_);
    io_->close(disc_);
  }
  DWORD LengthMs() const override { return SectorsToMs(EndSector()); }
  void StartVoice(DWORD from, DWORD to) override { voice_.Play(ToFrame(from), ToFrame(to)); }
  void HaltVoice() override { voice_.Stop(); }
  bool AcceptsTimeFormat(DWORD format) const override {
    return format == MCI_FORMAT_MILLISECONDS || format == MCI_FORMAT_MSF || format == MCI_FORMAT_TMSF;
  }
  DWORD ToMs(DWORD value) const override {
    if (timeFormat == MCI_FORMAT_MSF) return SectorsToMs(std::max(0L, MsfSectors(value, 0) - kLeadIn));
    if (timeFormat != MCI_FORMAT_TMSF) return value;
    const int t = MCI_TMSF_TRACK(value);
    const int last = firstTrack_ + static_cast<int>(tracks_.size()) - 1;
    if (t == last + 1 && (value >> 8) == 0) return LengthMs();
    if (t < firstTrack_ || t > last) return kNowhere;
    const TRACK& track = tracks_[static_cast<std::size_t>(t - firstTrack_)];
    return SectorsToMs(track.start + MsfSectors(value, 8));
  }
  DWORD FromMs(DWORD ms) const override {
    const long sector = MsToSectors(ms);
    if (timeFormat == MCI_FORMAT_MSF) return MakeMsf(sector + kLeadIn);
    if (timeFormat != MCI_FORMAT_TMSF) return ms;
    const std::size_t i = TrackIndexAt(sector);
    return static_cast<DWORD>(firstTrack_ + static_cast<int>(i)) | MakeMsf(sector - tracks_[i].start) << 8;
  }
  DWORD LengthFromMs(DWORD ms) const override {
    return timeFormat == MCI_FORMAT_MILLISECONDS ? ms : MakeMsf(MsToSectors(ms));
  }
  DWORD TrackCount() const override { return static_cast<DWORD>(tracks_.size()); }
  DWORD TrackAt(DWORD ms) const override {
    return static_cast<DWORD>(firstTrack_) + static_cast<DWORD>(TrackIndexAt(MsToSectors(ms)));
  }
  // Status of one track: its length, its start, its kind.
  MCIERROR Command(UINT message, DWORD_PTR flags, DWORD_PTR parameters) override {
    if (message != MCI_STATUS || !(flags & MCI_TRACK)) return MCIERR_UNSUPPORTED_FUNCTION;
    auto* p = reinterpret_cast<MCI_STATUS_PARMS*>(parameters);
    const long t = static_cast<long>(p->dwTrack) - firstTrack_;
    if (t < 0 || t >= static_cast<long>(tracks_.size())) return MCIERR_OUTOFRANGE;
    const TRACK& track = tracks_[static_cast<std::size_t>(t)];
    DWORD_PTR value = 0;
    switch (p->dwItem) {
      case MCI_STATUS_LENGTH: value = LengthFromMs(SectorsToMs(track.sectors)); break;
      case MCI_STATUS_POSITION: value = FromMs(SectorsToMs(track.start)); break;
      case MCI_CDA_STATUS_TYPE_TRACK: value = track.audio ? MCI_CDA_TRACK_AUDIO : MCI_CDA_TRACK_OTHER; break;
      default: return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if (!(flags & MCI_TEST)) p->dwReturn = value;
    return 0;
  }

 private:
  long EndSector() const { return tracks_.back().start + tracks_.back().sectors; }
  std::size_t TrackIndexAt(long sector) const {
    std::size_t i = 0;
    while (i + 1 < tracks_.size() && sector >= tracks_[i + 1].start) ++i;
    return i;
  }
  // The source frame of a position: exact at every sector's start.
  std::int64_t ToFrame(DWORD ms) const {
    const long sector = MsToSectors(ms);
    const std::int64_t into = static_cast<std::int64_t>(ms - SectorsToMs(sector)) * 44100 / 1000;
    return static_cast<std::int64_t>(sector) * kCdFramesPerSector + std::min<std::int64_t>(into, kCdFramesPerSector - 1);
  }
  const CdioFUNCS* io_;
  void* disc_;
  int firstTrack_;
  std::vector<TRACK> tracks_;
  CdVOICE voice_;
};

// A device or a regular file (an image): something that may hold a disc.
bool NamesADisc(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

}  // namespace

MCIERROR OpenCdAudioDevice(UINT id, const std::string& element, std::unique_ptr<MciDEVICE>& out) {
  std::string source;
  if (element.size() >= 2 && element[1] == ':') {
    const std::string root = qz::PathMapGetDrive(element[0]);
    if (NamesADisc(root)) source = root;
  }
  if (source.empty())
    if (const char* named = std::getenv("QZ_CDROM"); named && *named) source = named;
  const CdioFUNCS* io = CdioModule();
  if (!io) return MCIERR_CANNOT_LOAD_DRIVER;
  if (source.empty()) {
    const char* drive = io->defaultDrive();
    if (!drive) return MCIERR_DEVICE_NOT_INSTALLED;
    source = drive;
  }
  void* disc = io->open(source.c_str());
  if (!disc) return MCIERR_DEVICE_NOT_READY;
  int first = 1;
  const int count = io->tracks(disc, &first);
  std::vector<TRACK> tracks;
  long base = 0;
  for (int t = first; t < first + count; ++t) {
    long start = 0, sectors = 0;
    int audio = 0;
    if (!io->track(disc, t, &start, &sectors, &audio)) break;
    if (tracks.empty()) base = start;
    tracks.push_back(TRACK{start - base, sectors, audio != 0});
  }
  if (tracks.empty() || static_cast<int>(tracks.size()) != count) {
    io->close(disc);
    return MCIERR_DEVICE_NOT_READY;
  }
  out = std::make_unique<CdAudioDEVICE>(id, io, disc, first, base, std::move(tracks));
  return 0;
}
