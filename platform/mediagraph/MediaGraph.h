// The streaming-media service: filter graphs of a source, decoders and
// renderers, built from a file by RenderFile and driven through the
// interfaces a graph answers (media control, events, seeking, positions,
// video window, basic video). Files are read and decoded by FFmpeg's
// libraries; decoded frames are 32-bit device-independent bitmaps, sound
// goes into the process mixer, and MIDI files into the sequencer device.
//
// Objects are reference counted and handed out with their reference held,
// answering HRESULTs as the service's callers expect. A graph keeps its own
// clock on the backend clock, so positions and the completion event are
// exact on the headless virtual clock. Nothing runs on another thread: a
// graph that plays is advanced by a process timer and by every call that
// asks for its state.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Guid.h"
#include "platform/win32/Types.h"

using HRESULT = LONG;
using REFERENCE_TIME = LONGLONG;  // 100 ns units
using LONG_PTR = std::intptr_t;
using OAHWND = LONG_PTR;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT HRESULT_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040258;
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x8004022Fu);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_NO_TIME_FORMAT = static_cast<HRESULT>(0x80040251u);
constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);
constexpr HRESULT VFW_E_NOT_PAUSED = static_cast<HRESULT>(0x80040224u);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr LONG INFINITE_WAIT = -1;

using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
bool IsEqualGUID(const GUID& a, const GUID& b);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// ---- object creation (in-process servers only)
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_INPROC = 0x3;
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT OleInitialize(void* reserved);
void OleUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
// Makes a new object of a class registered by an in-process server.
using ClassFACTORY = IUnknown* (*)();
// Registers or removes a class (the registration entries of in-process
// server libraries call these).
void CoRegisterClass(REFCLSID clsid, ClassFACTORY factory);
void CoUnregisterClass(REFCLSID clsid);

extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_AMMultiMediaStream;  // not offered by this service
extern const IID IID_IAMMultiMediaStream;

// ---- filters and pins
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

class IPin;
class IFilterGraph;

struct FILTER_INFO {
  WCHAR achName[128];
  IFilterGraph* pGraph;  // with a reference held, or none
};

class IEnumPins : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Reset() = 0;
};

class IPin : public IUnknown {
 public:
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
};

class IBaseFilter : public IUnknown {
 public:
  virtual HRESULT EnumPins(IEnumPins** pins) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
};

class IEnumFilters : public IUnknown {
 public:
  virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT Reset() = 0;
};

class IFilterGraph : public IUnknown {
 public:
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
  // Disconnects one end of a connection (the caller disconnects the other).
  virtual HRESULT Disconnect(IPin* pin) = 0;
};

class IGraphBuilder : public IFilterGraph {
 public:
  // Connects an output pin to an input pin, through a decoder when needed.
  virtual HRESULT Connect(IPin* out, IPin* in) = 0;
  // Builds the graph that plays the file: S_OK, VFW_S_PARTIAL_RENDER when
  // some streams stay unrendered, or a failure.
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};
extern const IID IID_IGraphBuilder;
extern const IID IID_IFilterGraph;
extern const IID IID_IBaseFilter;
extern const IID IID_IPin;
extern const IID IID_IUnknown;

// ---- control
using OAFilterState = LONG;
constexpr OAFilterState State_Stopped = 0;
constexpr OAFilterState State_Paused = 1;
constexpr OAFilterState State_Running = 2;

class IMediaControl : public IUnknown {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) = 0;
  // Shows the frame at the current position, then stops.
  virtual HRESULT StopWhenReady() = 0;
};
extern const IID IID_IMediaControl;

// ---- events
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;

class IMediaEvent : public IUnknown {
 public:
  // The next queued event; E_ABORT when none came within the time-out.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
  // Waits (moving the clock) until the play has ended; E_ABORT when the
  // time-out passed first or the media wait's hook gave the wait up.
  virtual HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) = 0;
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};
class IMediaEventEx : public IMediaEvent {
 public:
  // Posts message to the window (lParam the instance data) whenever an
  // event is queued; a window of none posts nothing.
  virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) = 0;
};
extern const IID IID_IMediaEvent;
extern const IID IID_IMediaEventEx;

// ---- positions
constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;
constexpr DWORD AM_SEEKING_SeekToKeyFrame = 0x4;
extern const GUID TIME_FORMAT_MEDIA_TIME;
extern const GUID TIME_FORMAT_FRAME;

class IMediaSeeking : public IUnknown {
 public:
  virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* position) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* position) = 0;
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
  virtual HRESULT SetRate(double rate) = 0;
  virtual HRESULT GetRate(double* rate) = 0;
};
extern const IID IID_IMediaSeeking;

// Positions in seconds.
class IMediaPosition : public IUnknown {
 public:
  virtual HRESULT get_Duration(double* seconds) = 0;
  virtual HRESULT put_CurrentPosition(double seconds) = 0;
  virtual HRESULT get_CurrentPosition(double* seconds) = 0;
  virtual HRESULT put_StopTime(double seconds) = 0;
  virtual HRESULT get_StopTime(double* seconds) = 0;
};
extern const IID IID_IMediaPosition;

// ---- video
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

class IVideoWindow : public IUnknown {
 public:
  virtual HRESULT put_Owner(OAHWND owner) = 0;
  virtual HRESULT get_Owner(OAHWND* owner) = 0;
  virtual HRESULT put_WindowStyle(LONG style) = 0;
  virtual HRESULT put_WindowState(LONG showCommand) = 0;
  virtual HRESULT put_Caption(LPCWSTR caption) = 0;
  virtual HRESULT put_Visible(LONG visible) = 0;
  virtual HRESULT get_Visible(LONG* visible) = 0;
  virtual HRESULT put_Left(LONG v) = 0;
  virtual HRESULT put_Top(LONG v) = 0;
  virtual HRESULT put_Width(LONG v) = 0;
  virtual HRESULT put_Height(LONG v) = 0;
  virtual HRESULT get_Left(LONG* v) = 0;
  virtual HRESULT get_Top(LONG* v) = 0;
  virtual HRESULT get_Width(LONG* v) = 0;
  virtual HRESULT get_Height(LONG* v) = 0;
  // Where mouse and key messages of the video window go (none: they stay).
  virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
};
extern const IID IID_IVideoWindow;

class IBasicVideo : public IUnknown {
 public:
  virtual HRESULT get_VideoWidth(LONG* width) = 0;
  virtual HRESULT get_VideoHeight(LONG* height) = 0;
  // With image none: the size in bytes of the packed DIB (header and bits)
  // of the current frame; else copies it there (size: the buffer's size).
  virtual HRESULT GetCurrentImage(LONG* size, LONG* image) = 0;
};
extern const IID IID_IBasicVideo;

// ---- the service's own state, for tests
// Closes every graph still alive (tests, shut-down).
void MediaGraphResetState();
// How many graphs exist.
int MediaGraphCount();
