// The records that hold one opened medium each: AnimGRAPH for a video,
// SoundGRAPH for a sound, each around one filter graph of the streaming-
// media service, with the graph's state machine (0 no interfaces, 1
// stopped, 2 paused, 3 running), the building of a file into the graph and
// the positions, rates and waits the exports need.
//
// Every wait is bounded: a state change that the graph never reports, a
// frame that never arrives and a play that never completes end in failure
// rather than hanging the caller's thread.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/mediagraph/FilmSieve.h"
#include "platform/mediagraph/MediaGraph.h"
#include "platform/win32/Types.h"

constexpr int kClipNoSlot = -1;
constexpr int kClipNotRendered = -275;
constexpr int kClipFailure = -276;

// The record states.
constexpr int kGraphNone = 0;
constexpr int kGraphStopped = 1;
constexpr int kGraphPaused = 2;
constexpr int kGraphRunning = 3;

// The path field holds at most this many characters and a terminator.
constexpr int kClipPathMax = 259;

// How often (10 ms apart) a wait asks for the wanted state, and how often
// the capture loops cue a frame, before giving up.
constexpr int kStateWaitTries = 500;
constexpr int kFrameFetchTries = 50;

// The byte offset of the pixel bits behind a BITMAPINFOHEADER: the header's
// size, 4 bytes per colour-table entry, and 12 for BI_BITFIELDS masks.
DWORD DibBitsOffset(const BITMAPINFOHEADER* header);

// Graph operations shared by the records.
// The first filter whose name contains the given one (case ignored), held;
// 0, or -1 when none.
int FindFilterByName(IGraphBuilder* graph, IBaseFilter** filter, const char* name);
void DisconnectFilterPins(IGraphBuilder* graph, IBaseFilter* filter);
bool IsFilterConnected(IBaseFilter* filter);
// The 8-bit path as the service's 16-bit text, one unit per byte (at most
// 260 units with the terminator).
void WidenPath(const char* path, WCHAR* out);

struct AnimGRAPH {
  IGraphBuilder* graphBuilder = nullptr;
  IMediaControl* mediaControl = nullptr;
  IMediaEventEx* mediaEventEx = nullptr;
  IMediaEvent* mediaEvent = nullptr;
  IVideoWindow* videoWindow = nullptr;
  IMediaSeeking* mediaSeeking = nullptr;
  RendererACCESS* rendererAccess = nullptr;
  IBasicVideo* basicVideo = nullptr;
  DWORD windowStyle = 0;
  int state = kGraphNone;
  char path[kClipPathMax + 1] = {};

  // 1 created, 0 failed (also for a path too long for the record).
  int CreateAnimGraph(const char* file, DWORD style);
  HRESULT OpenAnimGraph(HWND owner, int noAudio, int audioOnly, const RECT* rect, int ownRenderer);
  void QueryGraphInterfaces();
  void ReleaseGraphInterfaces();
  void ReleaseAnimGraph();
  HRESULT SetAnimNotifyWindow(HWND window, UINT message, LONG_PTR id);
  bool SetAnimPositions(int start, int stop);
  bool SetAnimRate(double rate);
  bool RunAnimGraph();
  bool PauseAnimGraph();
  bool StopAnimGraph();
  void CueAnimFrame();
  HRESULT GetVideoSize(LONG* width, LONG* height);
  HRESULT GetVideoWindowRect(RECT* rect);
  HRESULT AddOwnRenderer(IBaseFilter** filter);
  HRESULT MoveRendererConnection(IBaseFilter* stock, IBaseFilter* own);
  HRESULT RemoveAudioRenderer();
  // Waits until the service reports the state; false when it never does.
  bool WaitGraphState(OAFilterState wanted);
};

struct SoundGRAPH {
  IMediaControl* mediaControl = nullptr;
  IMediaEventEx* mediaEventEx = nullptr;
  IMediaEvent* mediaEvent = nullptr;
  IMediaPosition* mediaPosition = nullptr;
  IGraphBuilder* graphBuilder = nullptr;
  int state = kGraphNone;
  char path[kClipPathMax + 1] = {};

  int CreateSoundGraph(const char* file);
  HRESULT RenderSoundFile();
  void QuerySoundInterfaces();
  void ReleaseSoundInterfaces();
  void ReleaseSoundGraph();
  HRESULT SetSoundNotifyWindow(HWND window, UINT message, LONG_PTR id);
  bool SetSoundPosition(double seconds);
  bool SetSoundStopTime(double seconds);
  HRESULT GetSoundDuration(double* seconds);
  HRESULT GetSoundPosition(double* seconds);
  bool RunSoundGraph();
  bool PauseSoundGraph();
  bool StopSoundGraph();
  bool WaitSoundGraphState(OAFilterState wanted);
};

// The service's state wait, shared by both records: asks with a 10 ms
// time-out until the state is reached, at most kStateWaitTries times.
bool WaitForGraphState(IMediaControl* control, OAFilterState wanted);
