// The media control interface: devices opened by type or by file, driven
// with command messages (or the equivalent command strings), answering an
// error number (0 = success) and posting MM_MCINOTIFY to the window named as
// callback when a command sent with the notify flag completes.
//
// Devices here:
//   "waveaudio"  wave files through libsndfile into the process mixer;
//   "sequencer"  MIDI files (plain or RIFF "RMID") through FluidSynth with
//                the General MIDI sound font, timed by our own file reader;
//   "cdaudio"    the audio tracks of a disc in a drive or of a disc image,
//                through libcdio (platform/mci/CdAudioDevice.cpp says which
//                disc a device reads); positions in milliseconds, MSF or
//                TMSF;
//   "avivideo", "mpegvideo"  videos through the streaming-media service's
//                graphs (its driver is installed when that service is
//                linked in; without it opening fails with
//                MCIERR_CANNOT_LOAD_DRIVER); positions in frames or
//                milliseconds, a window of their own, frames drawn on
//                request.
// Wave devices count in milliseconds, samples or bytes.
// Positions and lengths follow the backend clock (the virtual clock when
// headless), so that they and the notices are exact in tests; the mixer
// renders what the clock says is playing.
#pragma once

#include "platform/win32/Types.h"

using MCIERROR = DWORD;
using MCIDEVICEID = UINT;

// Command messages.
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_INFO = 0x080A;
constexpr UINT MCI_GETDEVCAPS = 0x080B;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;
constexpr UINT MCI_CUE = 0x0830;
constexpr UINT MCI_REALIZE = 0x0840;
constexpr UINT MCI_WINDOW = 0x0841;
constexpr UINT MCI_PUT = 0x0842;
constexpr UINT MCI_WHERE = 0x0843;
constexpr UINT MCI_UPDATE = 0x0854;
constexpr UINT MCI_RESUME = 0x0855;
constexpr UINT MCI_SETVIDEO = 0x0880;

// Flags shared by every command.
constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_TRACK = 0x00000010;
// Answer whether the command would be accepted, without doing it.
constexpr DWORD MCI_TEST = 0x00000020;

// MCI_OPEN flags.
constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_ALIAS = 0x00000400;
constexpr DWORD MCI_OPEN_TYPE_ID = 0x00001000;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;

// MCI_SEEK flags.
constexpr DWORD MCI_SEEK_TO_START = 0x00000100;
constexpr DWORD MCI_SEEK_TO_END = 0x00000200;

// MCI_STATUS flags and items.
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_STATUS_START = 0x00000200;
constexpr DWORD MCI_STATUS_LENGTH = 0x00000001;
constexpr DWORD MCI_STATUS_POSITION = 0x00000002;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 0x00000003;
constexpr DWORD MCI_STATUS_MODE = 0x00000004;
constexpr DWORD MCI_STATUS_MEDIA_PRESENT = 0x00000005;
constexpr DWORD MCI_STATUS_TIME_FORMAT = 0x00000006;
constexpr DWORD MCI_STATUS_READY = 0x00000007;
constexpr DWORD MCI_STATUS_CURRENT_TRACK = 0x00000008;

// Status items of CD audio (with MCI_TRACK) and their answers.
constexpr DWORD MCI_CDA_STATUS_TYPE_TRACK = 0x00004001;
constexpr DWORD MCI_CDA_TRACK_AUDIO = 1088;
constexpr DWORD MCI_CDA_TRACK_OTHER = 1089;

// MCI_SET flags; the digital-video speed flag.
constexpr DWORD MCI_SET_DOOR_OPEN = 0x00000100;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_DGV_SET_SPEED = 0x00020000;

// Time formats.
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_HMS = 1;
constexpr DWORD MCI_FORMAT_MSF = 2;
constexpr DWORD MCI_FORMAT_FRAMES = 3;
constexpr DWORD MCI_FORMAT_BYTES = 8;
constexpr DWORD MCI_FORMAT_SAMPLES = 9;
constexpr DWORD MCI_FORMAT_TMSF = 10;

// Modes answered by MCI_STATUS_MODE.
constexpr DWORD MCI_MODE_NOT_READY = 524;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_RECORD = 527;
constexpr DWORD MCI_MODE_SEEK = 528;
constexpr DWORD MCI_MODE_PAUSE = 529;
constexpr DWORD MCI_MODE_OPEN = 530;

// The completion notice: wParam one of the codes, lParam the device id.
constexpr UINT MM_MCINOTIFY = 0x3B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 2;
constexpr WPARAM MCI_NOTIFY_ABORTED = 4;
constexpr WPARAM MCI_NOTIFY_FAILURE = 8;

// Error numbers.
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD = 259;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_HARDWARE = 262;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
constexpr MCIERROR MCIERR_OUT_OF_MEMORY = 264;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = 266;
constexpr MCIERROR MCIERR_MISSING_COMMAND_STRING = 267;
constexpr MCIERROR MCIERR_PARAM_OVERFLOW = 268;
constexpr MCIERROR MCIERR_MISSING_STRING_ARGUMENT = 269;
constexpr MCIERROR MCIERR_BAD_INTEGER = 270;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = 276;
constexpr MCIERROR MCIERR_INTERNAL = 277;
constexpr MCIERROR MCIERR_EXTENSION_NOT_FOUND = 281;
constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = 284;
constexpr MCIERROR MCIERR_DEVICE_TYPE_REQUIRED = 287;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;
constexpr MCIERROR MCIERR_NO_CLOSING_QUOTE = 294;
constexpr MCIERROR MCIERR_INVALID_FILE = 296;
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = 297;
constexpr MCIERROR MCIERR_NONAPPLICABLE_FUNCTION = 302;
constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = 306;
constexpr MCIERROR MCIERR_NO_INTEGER = 312;

// Parameter blocks. Every block starts with the callback window of notify.
struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};
struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
};
struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};
struct MCI_SEEK_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTo;
};
struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
};
struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};
struct MCI_DGV_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
  DWORD dwFileFormat;
  DWORD dwSpeed;
};

// Track/minute/second/frame positions of CD audio.
constexpr DWORD MCI_MAKE_TMSF(BYTE t, BYTE m, BYTE s, BYTE f) {
  return static_cast<DWORD>(t) | static_cast<DWORD>(m) << 8 | static_cast<DWORD>(s) << 16 |
         static_cast<DWORD>(f) << 24;
}
constexpr BYTE MCI_TMSF_TRACK(DWORD tmsf) { return static_cast<BYTE>(tmsf & 0xFF); }
// Minute/second/frame addresses on the disc.
constexpr DWORD MCI_MAKE_MSF(BYTE m, BYTE s, BYTE f) {
  return static_cast<DWORD>(m) | static_cast<DWORD>(s) << 8 | static_cast<DWORD>(f) << 16;
}

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
// The command string form: "open <element> [type <device>] [alias <name>]",
// "play|seek|stop|pause|resume|close|status|set <device or alias> ...",
// with "notify" and "wait"; answers are written into the return buffer.
MCIERROR mciSendStringA(LPCSTR command, LPSTR returnText, UINT returnLength, HWND callback);
// The text of an error number; false (and a generic text) for an unknown one.
BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT length);
// The id of a device opened under that alias (or type name), 0 when none.
MCIDEVICEID mciGetDeviceIDA(LPCSTR name);

// Closes every device and forgets the mixer's sources (tests, shut-down).
void MciResetState();

// ---- video devices ("avivideo", "mpegvideo"): windows, rectangles, frames.
constexpr DWORD MCI_DGV_WINDOW_HWND = 0x00010000;
constexpr DWORD MCI_DGV_WINDOW_STATE = 0x00040000;
constexpr DWORD MCI_DGV_WINDOW_TEXT = 0x00080000;
constexpr DWORD MCI_DGV_RECT = 0x00010000;
constexpr DWORD MCI_DGV_WHERE_SOURCE = 0x00020000;
constexpr DWORD MCI_DGV_PUT_DESTINATION = 0x00040000;
constexpr DWORD MCI_DGV_UPDATE_HDC = 0x00020000;
constexpr DWORD MCI_DGV_UPDATE_PAINT = 0x00040000;
constexpr DWORD MCI_DGV_STATUS_HWND = 0x00004001;
constexpr DWORD MCI_DGV_STATUS_HPAL = 0x00004004;
constexpr DWORD MCI_DGV_SETVIDEO_ITEM = 0x00100000;
constexpr DWORD MCI_DGV_SETVIDEO_VALUE = 0x01000000;
constexpr DWORD MCI_DGV_SETVIDEO_PALHANDLE = 0x00004007;
constexpr DWORD MCI_DGV_REALIZE_BKGD = 0x00020000;
constexpr DWORD MCI_DGV_OPEN_PARENT = 0x00020000;
constexpr DWORD MCI_DGV_OPEN_WS = 0x00010000;
constexpr DWORD MCI_DGV_CUE_OUTPUT = 0x00000000;

struct MCI_DGV_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
  DWORD dwStyle;
  HWND hWndParent;
};
struct MCI_DGV_WINDOW_PARMSA {
  DWORD_PTR dwCallback;
  HWND hWnd;
  UINT nCmdShow;
  LPCSTR lpstrText;
};
struct MCI_DGV_RECT_PARMS {
  DWORD_PTR dwCallback;
  RECT rc;  // {left, top, width, height}
};
struct MCI_DGV_UPDATE_PARMS {
  DWORD_PTR dwCallback;
  RECT rc;
  HDC hDC;
};
struct MCI_DGV_CUE_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTo;
};
struct MCI_DGV_SETVIDEO_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwItem;
  DWORD dwValue;
};
