/*
 * Runs media commands on a table of open devices, keyed by id, which both entry forms share. A
 * text command is split into words by mciSendStringA, turned into flags and a parameter block, and
 * passed to mciSendCommandA, so both forms meet the same checks. From there a command finds its
 * device, converts positions from the device's time format to milliseconds, and drives two things
 * side by side: the voice that sounds and the cursor that keeps the time. A device must be opened
 * before other commands can reach it, and closing it frees its id for the next open.
 */
#include "platform/mci/Mci.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/CodePage.h"
#include "platform/kernel/PathMap.h"
#include "platform/mci/MciDevices.h"
#include "platform/user/Message.h"

namespace {

// The table owns the devices: erasing an entry destroys the device, so a pointer from FindDevice
// holds only until that id is closed. Being a map, it is walked in rising id order, which decides
// which device a name finds when several match.
std::map<UINT, std::unique_ptr<MciDEVICE>>& Devices() {
  static std::map<UINT, std::unique_ptr<MciDEVICE>> devices;
  return devices;
}

MciDEVICE* FindDevice(UINT id) {
  auto it = Devices().find(id);
  return it == Devices().end() ? nullptr : it->second.get();
}

// Takes the lowest id not in use, so ids come back: with 1 and 2 open, closing 1 gives the next
// open 1 again. Counting starts at 1 because 0 is the answer of mciGetDeviceIDA for no device.
UINT FreeId() {
  UINT id = 1;
  while (Devices().count(id)) ++id;
  return id;
}

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Folds only A to Z, so the result does not hang on the locale and bytes above ASCII in a file
// name stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The device type of a file by its extension, empty when none is known.
std::string TypeOfElement(const std::string& element) {
  std::size_t dot = element.find_last_of('.');
  std::size_t slash = qz::LastPathSeparator(element);
  // A dot in front of the last separator belongs to a directory: "disc.1/track" has no extension,
  // while "disc.1/track.wav" has one.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = Lower(element.substr(dot));
  if (ext == ".wav") return "waveaudio";
  if (ext == ".mid" || ext == ".rmi") return "sequencer";
  if (ext == ".avi") return "avivideo";
  if (ext == ".mpg" || ext == ".mpeg" || ext == ".dat" || ext == ".mov") return "mpegvideo";
  if (ext == ".cda") return "cdaudio";
  return {};
}

// Views the command's parameter word as the block that the message calls for. Nothing is checked
// here, so callers test for null first and must pick the type that matches the message and its
// flags.
template <class T>
T* Block(DWORD_PTR p) {
  return reinterpret_cast<T*>(p);
}

// The parameter blocks begin with the callback window, so the generic block reads it whatever the
// command. A null block gives a null window.
HWND CallbackOf(DWORD_PTR parameters) {
  if (!parameters) return nullptr;
  return reinterpret_cast<HWND>(Block<MCI_GENERIC_PARMS>(parameters)->dwCallback);
}

// Checks the request, makes the device and only then enters it in the table. A failure on the way
// leaves the table as it was and the id free.
MCIERROR Open(DWORD_PTR flags, DWORD_PTR parameters) {
  if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
  auto* p = Block<MCI_OPEN_PARMSA>(parameters);
  if (flags & MCI_OPEN_TYPE_ID) return MCIERR_INVALID_DEVICE_NAME;
  // A string counts only when its flag is set and its pointer is not null; the other fields of the
  // block may hold anything.
  std::string element = (flags & MCI_OPEN_ELEMENT) && p->lpstrElementName ? p->lpstrElementName : "";
  std::string type = (flags & MCI_OPEN_TYPE) && p->lpstrDeviceType ? p->lpstrDeviceType : "";
  std::string alias = (flags & MCI_OPEN_ALIAS) && p->lpstrAlias ? p->lpstrAlias : "";
  if (type.empty()) {
    if (element.empty()) return MCIERR_DEVICE_TYPE_REQUIRED;
    // Without a type the extension chooses the device: "song.mid" opens a sequencer, and a file
    // with an unknown extension is refused.
    type = TypeOfElement(element);
    if (type.empty()) return MCIERR_EXTENSION_NOT_FOUND;
  }
  type = Lower(type);
  // The lookup also matches the file or type name of a device opened without an alias, so an alias
  // equal to one of those is refused too. Otherwise the new alias would hide the older device from
  // later commands.
  if (!alias.empty() && mciGetDeviceIDA(alias.c_str())) return 289;  // alias in use
  const bool known = type == "waveaudio" || type == "sequencer" || type == "cdaudio" || type == "avivideo" ||
                     type == "mpegvideo";
  if (!known) return MCIERR_INVALID_DEVICE_NAME;
  if (flags & MCI_TEST) return 0;
  if (element.empty() && type != "cdaudio") return 304;  // a file name is required
  // The id is picked before the device exists because the device is built with it and puts it in
  // its notices.
  const UINT id = FreeId();
  std::unique_ptr<MciDEVICE> device;
  // A CD device gets its element untranslated, since that names a drive such as "D:" and not a
  // file.
  const std::string host = type == "cdaudio" ? std::string() : qz::PathMapToHost(element.c_str());
  MCIERROR err = 0;
  if (type == "cdaudio") err = OpenCdAudioDevice(id, element, device);
  else if (type == "waveaudio") err = OpenWaveDevice(id, host, device);
  else if (type == "sequencer") err = OpenSequencerDevice(id, host, device);
  else err = OpenVideoDevice(id, type, element, flags, parameters, device);
  if (err) return err;
  device->element = element;
  device->alias = alias;
  p->wDeviceID = id;
  Devices()[id] = std::move(device);
  // Open sends its own notice, because mciSendCommandA returns its result directly and does not
  // reach the common notice at its end.
  if (flags & MCI_NOTIFY) Devices()[id]->Cursor().Notify(CallbackOf(parameters), MCI_NOTIFY_SUCCESSFUL);
  return 0;
}

// Works in milliseconds throughout, whatever the time format. Without a start it plays from where
// the cursor is, and without an end to the end of the medium; a block is needed only when one of
// the two is given.
MCIERROR Play(MciDEVICE& d, DWORD_PTR flags, DWORD_PTR parameters) {
  if ((flags & (MCI_FROM | MCI_TO)) && !parameters) return MCIERR_NULL_PARAMETER_BLOCK;
  const DWORD length = d.LengthMs();
  DWORD from = d.Cursor().Position();
  DWORD to = length;
  if (flags & MCI_FROM) from = d.ToMs(Block<MCI_PLAY_PARMS>(parameters)->dwFrom);
  // An end past the medium is cut back to its length: with a length of 5000, a play to 9000 ends
  // at 5000. A start past the length is refused below instead.
  if (flags & MCI_TO) to = std::min(d.ToMs(Block<MCI_PLAY_PARMS>(parameters)->dwTo), length);
  // This also catches a CD track that the disc lacks: ToMs answers 0xFFFFFFFF for it, which lies
  // beyond the length. A start equal to the length passes and gives an empty play.
  if (from > length || to < from) return MCIERR_OUTOFRANGE;
  if (flags & MCI_TEST) return 0;
  if (from >= length) from = to = length;
  // Kept on the device because a later seek or resume starts the voice again and needs the end of
  // this play.
  d.playTo = to;
  // The sound first, the clock after: starting the sound output (a device
  // opened again after a rest, a synthesizer loading its sound font) takes
  // its time on a real device, and a clock already running meanwhile would
  // end the play that much before its last samples were heard.
  d.StartVoice(from, to);
  // The window goes to the cursor, which posts the notice when the play ends, not now. A null
  // window means that no notice was asked for.
  d.Cursor().Play(from, to, (flags & MCI_NOTIFY) ? CallbackOf(parameters) : nullptr);
  if (flags & MCI_WAIT) d.Cursor().WaitForEnd();
  return 0;
}

// Accepts exactly one of the three targets, and moves both the voice and the cursor so that sound
// and position stay together.
MCIERROR Seek(MciDEVICE& d, DWORD_PTR flags, DWORD_PTR parameters) {
  DWORD target = 0;
  const DWORD which = flags & (MCI_SEEK_TO_START | MCI_SEEK_TO_END | MCI_TO);
  // Comparing the masked flags with each single value refuses none of them as well as two at once.
  if (which != MCI_SEEK_TO_START && which != MCI_SEEK_TO_END && which != MCI_TO)
    return MCIERR_FLAGS_NOT_COMPATIBLE;
  if (which == MCI_SEEK_TO_END) target = d.LengthMs();
  if (which == MCI_TO) {
    if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
    target = d.ToMs(Block<MCI_SEEK_PARMS>(parameters)->dwTo);
    if (target > d.LengthMs()) return MCIERR_OUTOFRANGE;
  }
  if (flags & MCI_TEST) return 0;
  // A playing device plays on from the new place towards the end of its
  // play, a paused one stays paused there.
  d.HaltVoice();
  // The cursor answers true only if it was playing, and only then does the voice start again. The
  // maximum keeps the range from running backwards: in a play to 3000, a seek to 4000 gives the
  // empty range 4000 to 4000.
  if (d.Cursor().Seek(target)) d.StartVoice(target, std::max(target, d.playTo));
  return 0;
}

// Answers the items that can be read from the cursor and the device's general methods, and hands
// the rest to the device's own Command.
MCIERROR Status(MciDEVICE& d, DWORD_PTR flags, DWORD_PTR parameters) {
  if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
  if (!(flags & MCI_STATUS_ITEM)) return MCIERR_UNRECOGNIZED_KEYWORD;
  auto* p = Block<MCI_STATUS_PARMS>(parameters);
  DWORD_PTR value = 0;
  // Items of one track are the device's own.
  if (flags & MCI_TRACK) return d.Command(MCI_STATUS, flags, parameters);
  switch (p->dwItem) {
    // A length has its own conversion because it is no place on the medium. On a CD in TMSF format
    // a position carries a track number, but a length is only minutes, seconds and frames.
    case MCI_STATUS_LENGTH: value = d.LengthFromMs(d.LengthMs()); break;
    // The start is converted as well, since 0 ms need not read as 0: on a CD in MSF format it is
    // the address 00:02:00.
    case MCI_STATUS_POSITION: value = d.FromMs((flags & MCI_STATUS_START) ? 0 : d.Cursor().Position()); break;
    case MCI_STATUS_MODE:
      value = d.Cursor().IsPlaying() ? MCI_MODE_PLAY : d.Cursor().IsPaused() ? MCI_MODE_PAUSE : MCI_MODE_STOP;
      break;
    case MCI_STATUS_TIME_FORMAT: value = d.timeFormat; break;
    case MCI_STATUS_NUMBER_OF_TRACKS: value = d.TrackCount(); break;
    case MCI_STATUS_CURRENT_TRACK: value = d.TrackAt(d.Cursor().Position()); break;
    case MCI_STATUS_READY:
    case MCI_STATUS_MEDIA_PRESENT: value = 1; break;
    default: return d.Command(MCI_STATUS, flags, parameters);
  }
  if (flags & MCI_TEST) return 0;
  p->dwReturn = value;
  return 0;
}

// Changes the speed, the time format or both in one command; with neither flag there is nothing it
// can do.
MCIERROR Set(MciDEVICE& d, DWORD_PTR flags, DWORD_PTR parameters) {
  if (!(flags & (MCI_DGV_SET_SPEED | MCI_SET_TIME_FORMAT))) return MCIERR_UNSUPPORTED_FUNCTION;
  if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
  const bool test = (flags & MCI_TEST) != 0;
  // Both parts are checked before either takes effect.
  const DWORD format = Block<MCI_SET_PARMS>(parameters)->dwTimeFormat;
  if ((flags & MCI_SET_TIME_FORMAT) && !d.AcceptsTimeFormat(format)) return MCIERR_BAD_TIME_FORMAT;
  if (flags & MCI_DGV_SET_SPEED) {
    // The speed lies in the longer digital video block, so it is read only when its flag says that
    // the caller passed one.
    const DWORD speed = Block<MCI_DGV_SET_PARMS>(parameters)->dwSpeed;
    // With true the device only tells whether it can take the speed; the call with false below
    // applies it. A refused speed therefore leaves the time format unchanged too.
    if (!d.SetSpeed(speed, true)) return MCIERR_UNSUPPORTED_FUNCTION;
    if (!test) d.SetSpeed(speed, false);
  }
  // From here on the device reads and reports positions in the new format. The cursor is not
  // touched, as it counts in milliseconds.
  if ((flags & MCI_SET_TIME_FORMAT) && !test) d.timeFormat = format;
  return 0;
}

// Halts the sound and stops the cursor, which aborts a pending play notice, while the device still
// exists; erasing the entry then destroys it.
MCIERROR Close(UINT id) {
  auto it = Devices().find(id);
  if (it == Devices().end()) return MCIERR_INVALID_DEVICE_ID;
  it->second->HaltVoice();
  it->second->Cursor().Stop();
  Devices().erase(it);
  return 0;
}

}  // namespace

// Opening comes before the lookup because there is no device yet. Commands that break out of the
// switch share the success notice at the end; those that return from inside it either send their
// own notice, were only a test, or failed.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  if (message == MCI_OPEN) return Open(flags, parameters);
  MciDEVICE* d = FindDevice(device);
  if (!d) return MCIERR_INVALID_DEVICE_ID;
  const HWND callback = (flags & MCI_NOTIFY) ? CallbackOf(parameters) : nullptr;
  MCIERROR err = 0;
  switch (message) {
    case MCI_CLOSE:
      if (flags & MCI_TEST) return 0;
      err = Close(device);
      // Posted straight to the window, since the cursor that sends the other notices went away
      // with the device. The id in it is already free again.
      if (!err && callback) PostMessageA(callback, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(device));
      return err;
    // Returned directly, because the notice of a play is due at its end and the common one below
    // would come at once.
    case MCI_PLAY: return Play(*d, flags, parameters);
    case MCI_SEEK: err = Seek(*d, flags, parameters); break;
    case MCI_STOP:
      if (flags & MCI_TEST) return 0;
      d->HaltVoice();
      d->Cursor().Stop();
      break;
    case MCI_PAUSE:
      if (flags & MCI_TEST) return 0;
      // The order is the same as for stop, but Pause keeps the notice of the play pending, so a
      // later resume can still lead to it.
      d->HaltVoice();
      d->Cursor().Pause();
      break;
    case MCI_RESUME:
      if (flags & MCI_TEST) return 0;
      // On a device that is not paused, resume does nothing and still succeeds, notice included.
      if (d->Cursor().IsPaused()) {
        // The voice starts from the cursor's position, since the voice was halted and the cursor
        // decides where the medium stands. As in Play, the sound starts before the clock.
        const DWORD at = d->Cursor().Position();
        d->StartVoice(at, d->playTo);
        d->Cursor().Resume();
      }
      break;
    case MCI_STATUS: err = Status(*d, flags, parameters); break;
    case MCI_SET: err = Set(*d, flags, parameters); break;
    case MCI_CUE:
    case MCI_REALIZE:
    case MCI_WINDOW:
    case MCI_PUT:
    case MCI_WHERE:
    case MCI_UPDATE:
    case MCI_SETVIDEO:
    case MCI_INFO:
    case MCI_GETDEVCAPS:
      // These depend on the kind of device, so it alone decides whether it supports them. It gets
      // the test flag too and has to heed it itself.
      err = d->Command(message, flags, parameters);
      if (err || (flags & MCI_TEST)) return err;
      break;
    default: return MCIERR_UNRECOGNIZED_COMMAND;
  }
  if (!err && callback && !(flags & MCI_TEST)) d->Cursor().Notify(callback, MCI_NOTIFY_SUCCESSFUL);
  return err;
}

// Finds a device by name without regard to case, or answers 0. Aliases of all devices are tried
// first; file and type names count only for devices without an alias. With two unnamed CD devices
// open, "cdaudio" finds the one with the lower id.
MCIDEVICEID mciGetDeviceIDA(LPCSTR name) {
  if (!name) return 0;
  for (auto& [id, d] : Devices())
    if (Same(d->alias, name)) return id;
  for (auto& [id, d] : Devices())
    if (d->alias.empty() && (Same(d->element, name) || Same(d->Type(), name))) return id;
  return 0;
}

// ---- command strings

namespace {

// Splits at spaces and tabs. A quote at the start of a word keeps blanks inside it, so "my
// song.wav" in quotes is one word without them, and an empty pair gives an empty word. A quote
// left open takes the rest of the text and sets unclosed.
std::vector<std::string> Tokens(const char* text, bool& unclosed) {
  std::vector<std::string> out;
  unclosed = false;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string word;
    if (*p == '"') {
      ++p;
      while (*p && *p != '"') word += *p++;
      if (*p != '"') unclosed = true;
      else ++p;
    } else {
      while (*p && *p != ' ' && *p != '\t') word += *p++;
    }
    out.push_back(word);
  }
  return out;
}

// A plain number, or a colon form ("2:01:30:00", "01:30:00") whose parts
// are the bytes of a TMSF or MSF position, lowest first.
bool Number(const std::string& s, DWORD& v) {
  if (s.find(':') != std::string::npos) {
    DWORD packed = 0;
    int shift = 0;
    std::size_t at = 0;
    while (true) {
      const std::size_t colon = s.find(':', at);
      const std::string part = s.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
      // Each part needs one to three digits and there are at most four, as the shift may not pass
      // 24. An empty part refuses "1::2" and a trailing colon.
      if (part.empty() || part.size() > 3 || shift > 24) return false;
      DWORD n = 0;
      for (char c : part) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<DWORD>(c - '0');
      }
      if (n > 255) return false;
      // The first part lands in the lowest byte: "2:01:30:00" becomes 0x001E0102, which is track
      // 2, 1 minute, 30 seconds, 0 frames.
      packed |= n << shift;
      shift += 8;
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
    v = packed;
    return true;
  }
  // Ten digits are enough for any 32-bit value and cannot overflow the 64-bit sum, so 4294967296
  // is still read whole and then refused below. A refused number leaves v unchanged.
  if (s.empty() || s.size() > 10) return false;
  unsigned long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 0xFFFFFFFFull) return false;
  v = static_cast<DWORD>(n);
  return true;
}

// Cuts an answer that is too long to fit and ends it with a zero; without a buffer the answer is
// dropped.
void Answer(LPSTR text, UINT length, const std::string& value) {
  if (!text || !length) return;
  std::snprintf(text, length, "%s", value.c_str());
}

// A position or length as the command strings write it in a time format.
std::string TimeText(DWORD value, DWORD format, bool length) {
  // Just enough for the longest form: four bytes of three digits and three colons are 15
  // characters, plus the closing zero.
  char text[16];
  if (format == MCI_FORMAT_TMSF && !length)
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                  value >> 24);
  else if (format == MCI_FORMAT_TMSF || format == MCI_FORMAT_MSF)
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
  else
    std::snprintf(text, sizeof text, "%u", value);
  return text;
}

}  // namespace

MCIERROR mciSendStringA(LPCSTR command, LPSTR returnText, UINT returnLength, HWND callback) {
  // Emptied first, so that a command that fails or has no answer leaves no old text in the
  // caller's buffer.
  Answer(returnText, returnLength, "");
  if (!command) return MCIERR_MISSING_COMMAND_STRING;
  bool unclosed = false;
  std::vector<std::string> t = Tokens(command, unclosed);
  if (unclosed) return MCIERR_NO_CLOSING_QUOTE;
  if (t.empty()) return MCIERR_MISSING_COMMAND_STRING;
  if (t.size() < 2) return 292;  // no device named
  const std::string verb = Lower(t[0]);
  DWORD_PTR flags = 0;
  // Words 0 and 1 are the verb and the device. This index is shared by the lambdas below, and a
  // keyword that takes a value moves it past that value.
  std::size_t i = 2;
  // Tries a word as one of the three flags that every verb accepts, and answers whether it was
  // one.
  auto common = [&](const std::string& w) {
    if (w == "notify") flags |= MCI_NOTIFY;
    else if (w == "wait") flags |= MCI_WAIT;
    else if (w == "test") flags |= MCI_TEST;
    else return false;
    return true;
  };
  if (verb == "open") {
    MCI_OPEN_PARMSA p{reinterpret_cast<DWORD_PTR>(callback), 0, nullptr, nullptr, nullptr};
    std::string type, alias, element = t[1];
    // "open waveaudio!file.wav" names the type in front of the file.
    if (std::size_t bang = element.find('!'); bang != std::string::npos) {
      type = element.substr(0, bang);
      element = element.substr(bang + 1);
    }
    for (; i < t.size(); ++i) {
      std::string w = Lower(t[i]);
      if (common(w)) continue;
      // A type or alias at the very end has no value and falls through to the unrecognized keyword
      // error.
      if ((w == "type" || w == "alias") && i + 1 < t.size()) {
        (w == "type" ? type : alias) = t[++i];
        continue;
      }
      if (w == "shareable") continue;
      return MCIERR_UNRECOGNIZED_KEYWORD;
    }
    // A bare type name opens that device without a file.
    if (type.empty() && TypeOfElement(element).empty() &&
        (Same(element, "waveaudio") || Same(element, "sequencer") || Same(element, "cdaudio") ||
         Same(element, "avivideo") || Same(element, "mpegvideo"))) {
      type = element;
      // Clearing the name sends the open without a file. A CD device then opens the default disc,
      // while the other types answer that a file name is required.
      element.clear();
    }
    if (!element.empty()) {
      flags |= MCI_OPEN_ELEMENT;
      // The block only points into the local strings, so they must not change between here and the
      // command.
      p.lpstrElementName = element.c_str();
    }
    if (!type.empty()) {
      flags |= MCI_OPEN_TYPE;
      p.lpstrDeviceType = type.c_str();
    }
    if (!alias.empty()) {
      flags |= MCI_OPEN_ALIAS;
      p.lpstrAlias = alias.c_str();
    }
    MCIERROR err = mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&p));
    if (!err) Answer(returnText, returnLength, std::to_string(p.wDeviceID));
    return err;
  }
  const MCIDEVICEID id = mciGetDeviceIDA(t[1].c_str());
  if (!id) return MCIERR_INVALID_DEVICE_NAME;
  // Walks the remaining words: common flags are taken here, the others go to the verb's keyword
  // handler, and the first error ends the walk.
  auto rest = [&](auto&& keyword) -> MCIERROR {
    for (; i < t.size(); ++i) {
      std::string w = Lower(t[i]);
      if (common(w)) continue;
      MCIERROR e = keyword(w);
      if (e) return e;
    }
    return 0;
  };
  if (verb == "play") {
    MCI_PLAY_PARMS p{reinterpret_cast<DWORD_PTR>(callback), 0, 0};
    MCIERROR e = rest([&](const std::string& w) -> MCIERROR {
      if ((w == "from" || w == "to") && i + 1 < t.size()) {
        if (!Number(t[++i], w == "from" ? p.dwFrom : p.dwTo)) return MCIERR_BAD_INTEGER;
        // The flag tells Play which field was given, so that "from 0" differs from no start at
        // all.
        flags |= w == "from" ? MCI_FROM : MCI_TO;
        return 0;
      }
      return MCIERR_UNRECOGNIZED_KEYWORD;
    });
    return e ? e : mciSendCommandA(id, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&p));
  }
  if (verb == "seek") {
    MCI_SEEK_PARMS p{reinterpret_cast<DWORD_PTR>(callback), 0};
    MCIERROR e = rest([&](const std::string& w) -> MCIERROR {
      if (w != "to" || i + 1 >= t.size()) return MCIERR_UNRECOGNIZED_KEYWORD;
      std::string where = Lower(t[++i]);
      if (where == "start") flags |= MCI_SEEK_TO_START;
      else if (where == "end") flags |= MCI_SEEK_TO_END;
      else if (Number(where, p.dwTo)) flags |= MCI_TO;
      else return MCIERR_BAD_INTEGER;
      return 0;
    });
    return e ? e : mciSendCommandA(id, MCI_SEEK, flags, reinterpret_cast<DWORD_PTR>(&p));
  }
  if (verb == "status") {
    MCI_STATUS_PARMS p{reinterpret_cast<DWORD_PTR>(callback), 0, 0, 0};
    // An item of two words: takes the second when the first is w.
    auto two = [&](const std::string& w, const char* first, const char* second) {
      // Looks at the second word before moving the index, so a mismatch consumes nothing and the
      // next form can be tried.
      if (w != first || i + 1 >= t.size() || Lower(t[i + 1]) != second) return false;
      ++i;
      return true;
    };
    MCIERROR e = rest([&](const std::string& w) -> MCIERROR {
      if (w == "length") p.dwItem = MCI_STATUS_LENGTH;
      else if (w == "position") p.dwItem = MCI_STATUS_POSITION;
      else if (w == "mode") p.dwItem = MCI_STATUS_MODE;
      else if (w == "ready") p.dwItem = MCI_STATUS_READY;
      else if (w == "track" && i + 1 < t.size()) {
        if (!Number(t[++i], p.dwTrack)) return MCIERR_BAD_INTEGER;
        flags |= MCI_TRACK;
        // Leaves before the item flag is set, because a track only narrows an item: "length track
        // 2" needs both words, and "track 2" alone is refused by Status.
        return 0;
      } else if (w == "type" && i + 1 < t.size() && Lower(t[i + 1]) == "track") {
        p.dwItem = MCI_CDA_STATUS_TYPE_TRACK;
        if (i + 2 >= t.size() || !Number(t[i + 2], p.dwTrack)) return MCIERR_MISSING_PARAMETER;
        i += 2;
        flags |= MCI_TRACK;
      } else if (two(w, "time", "format")) {
        p.dwItem = MCI_STATUS_TIME_FORMAT;
      } else if (two(w, "current", "track")) {
        p.dwItem = MCI_STATUS_CURRENT_TRACK;
      } else if (two(w, "media", "present")) {
        p.dwItem = MCI_STATUS_MEDIA_PRESENT;
      } else if (w == "number" && i + 2 < t.size() && Lower(t[i + 1]) == "of" && Lower(t[i + 2]) == "tracks") {
        i += 2;
        p.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
      } else return MCIERR_UNRECOGNIZED_KEYWORD;
      flags |= MCI_STATUS_ITEM;
      return 0;
    });
    if (!e) e = mciSendCommandA(id, MCI_STATUS, flags, reinterpret_cast<DWORD_PTR>(&p));
    if (e || (flags & MCI_TEST)) return e;
    static const char* const kModes[] = {"not ready", "stopped", "playing", "recording", "seeking", "paused", "open"};
    // The mode codes follow one another from MCI_MODE_NOT_READY, in the order of the table, so the
    // difference is the index. A code outside the range is written as a number at the end.
    if (p.dwItem == MCI_STATUS_MODE && p.dwReturn >= MCI_MODE_NOT_READY && p.dwReturn <= MCI_MODE_OPEN)
      Answer(returnText, returnLength, kModes[p.dwReturn - MCI_MODE_NOT_READY]);
    else if (p.dwItem == MCI_STATUS_READY || p.dwItem == MCI_STATUS_MEDIA_PRESENT)
      Answer(returnText, returnLength, p.dwReturn ? "true" : "false");
    else if (p.dwItem == MCI_CDA_STATUS_TYPE_TRACK)
      Answer(returnText, returnLength, p.dwReturn == MCI_CDA_TRACK_AUDIO ? "audio" : "other");
    else if (p.dwItem == MCI_STATUS_LENGTH || p.dwItem == MCI_STATUS_POSITION) {
      // The value comes back in the device's time format, which the caller's text does not name,
      // so a second status command asks for it before the value is written out.
      MCI_STATUS_PARMS format{0, 0, MCI_STATUS_TIME_FORMAT, 0};
      mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&format));
      Answer(returnText, returnLength,
             TimeText(static_cast<DWORD>(p.dwReturn), static_cast<DWORD>(format.dwReturn),
                      p.dwItem == MCI_STATUS_LENGTH));
    }
    else if (p.dwItem == MCI_STATUS_TIME_FORMAT)
      Answer(returnText, returnLength, p.dwReturn == MCI_FORMAT_FRAMES    ? "frames"
                                       : p.dwReturn == MCI_FORMAT_SAMPLES ? "samples"
                                       : p.dwReturn == MCI_FORMAT_BYTES   ? "bytes"
                                       : p.dwReturn == MCI_FORMAT_TMSF    ? "tmsf"
                                       : p.dwReturn == MCI_FORMAT_MSF     ? "msf"
                                                                          : "milliseconds");
    else
      Answer(returnText, returnLength, std::to_string(p.dwReturn));
    return 0;
  }
  if (verb == "set") {
    MCI_SET_PARMS p{reinterpret_cast<DWORD_PTR>(callback), 0, 0};
    MCIERROR e = rest([&](const std::string& w) -> MCIERROR {
      if (w == "time" && i + 2 < t.size() && Lower(t[i + 1]) == "format") {
        std::string f = Lower(t[i + 2]);
        i += 2;
        flags |= MCI_SET_TIME_FORMAT;
        if (f == "milliseconds" || f == "ms") p.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
        else if (f == "tmsf") p.dwTimeFormat = MCI_FORMAT_TMSF;
        else if (f == "msf") p.dwTimeFormat = MCI_FORMAT_MSF;
        else if (f == "frames") p.dwTimeFormat = MCI_FORMAT_FRAMES;
        else if (f == "samples") p.dwTimeFormat = MCI_FORMAT_SAMPLES;
        else if (f == "bytes") p.dwTimeFormat = MCI_FORMAT_BYTES;
        else return MCIERR_BAD_TIME_FORMAT;
        return 0;
      }
      return MCIERR_UNRECOGNIZED_KEYWORD;
    });
    return e ? e : mciSendCommandA(id, MCI_SET, flags, reinterpret_cast<DWORD_PTR>(&p));
  }
  UINT message = 0;
  if (verb == "close") message = MCI_CLOSE;
  else if (verb == "stop") message = MCI_STOP;
  else if (verb == "pause") message = MCI_PAUSE;
  else if (verb == "resume") message = MCI_RESUME;
  if (!message) return MCIERR_UNRECOGNIZED_COMMAND;
  // These four verbs need nothing but the callback window, and the handler below refuses any word
  // other than the common flags.
  MCI_GENERIC_PARMS p{reinterpret_cast<DWORD_PTR>(callback)};
  MCIERROR e = rest([&](const std::string&) -> MCIERROR { return MCIERR_UNRECOGNIZED_KEYWORD; });
  return e ? e : mciSendCommandA(id, message, flags, reinterpret_cast<DWORD_PTR>(&p));
}

// ---- error texts

namespace {
struct ErrorTEXT {
  MCIERROR number;
  const char* text;
};
constexpr ErrorTEXT kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "Invalid MCI device ID. Use the ID returned when opening the MCI device."},
    {MCIERR_UNRECOGNIZED_KEYWORD, "The driver cannot recognize the specified command parameter."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command."},
    {MCIERR_HARDWARE, "There is a problem with your media device. Make sure it is working correctly."},
    {MCIERR_INVALID_DEVICE_NAME, "The specified device is not open or is not recognized by MCI."},
    {MCIERR_OUT_OF_MEMORY, "Not enough memory available for this task."},
    {MCIERR_CANNOT_LOAD_DRIVER, "The specified device driver cannot be loaded."},
    {MCIERR_MISSING_COMMAND_STRING, "No command was specified."},
    {MCIERR_BAD_INTEGER, "The specified integer is invalid for this command."},
    {MCIERR_MISSING_PARAMETER, "The specified command requires a parameter. Please supply one."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The MCI device does not support this command."},
    {MCIERR_FILE_NOT_FOUND, "Cannot find the specified file. Make sure the path and filename are correct."},
    {MCIERR_DEVICE_NOT_READY, "The device is not ready."},
    {MCIERR_INTERNAL, "A problem occurred in initializing MCI."},
    {MCIERR_EXTENSION_NOT_FOUND, "Cannot determine the device type from the given filename extension."},
    {MCIERR_OUTOFRANGE, "The specified parameter is out of range for the specified command."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "The specified parameters cannot be used together."},
    {MCIERR_DEVICE_TYPE_REQUIRED, "The specified device cannot be found. Make sure it is installed."},
    {289, "The specified alias is already in use in this application."},
    {292, "No device name was given."},
    {MCIERR_BAD_TIME_FORMAT, "The specified value for the time format is invalid."},
    {MCIERR_NO_CLOSING_QUOTE, "A closing double-quotation mark is missing from the parameter value."},
    {MCIERR_INVALID_FILE, "The specified file cannot be played on the specified MCI device. The file may be "
                          "corrupt or in the wrong format."},
    {MCIERR_NULL_PARAMETER_BLOCK, "A null parameter block was passed to MCI."},
    {MCIERR_NONAPPLICABLE_FUNCTION, "The specified MCI command sequence cannot be performed in the given order."},
    {304, "A filename is required for this command."},
    {MCIERR_DEVICE_NOT_INSTALLED, "The specified device is not available on this system (no CD-audio drive)."},
    {MCIERR_NO_INTEGER, "The parameter for this MCI command must be an integer value."},
};
}  // namespace

BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT length) {
  const char* found = nullptr;
  for (const ErrorTEXT& e : kErrorTexts)
    if (e.number == error) found = e.text;
  // An unknown number still gets a general text, but the result is FALSE, so a caller can tell the
  // two apart. The text is cut to the buffer.
  if (text && length) std::snprintf(text, length, "%s", found ? found : "Unknown media error.");
  return found ? TRUE : FALSE;
}

void MciResetState() {
  // The ids are gathered first because Close erases from the table, which would invalidate the
  // iterator of a loop running over it. The mixer is reset last, after the devices have halted
  // their voices and been destroyed.
  std::vector<UINT> ids;
  for (auto& [id, d] : Devices()) ids.push_back(id);
  for (UINT id : ids) Close(id);
  AudioMIXER::Get().Reset();
}
