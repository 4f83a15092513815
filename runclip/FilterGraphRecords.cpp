/*
 * Plays clips and sounds through DirectShow filter graphs, one graph per record. A create call
 * checks the path and makes an empty graph; the open or render call then builds the filters from
 * the file and fetches the control interfaces, which moves the state from kGraphNone to
 * kGraphStopped. Only after that do run, pause, stop and seek calls have an effect, and a new
 * state is recorded once the graph confirms it. Opening again first drops the old interfaces, so a
 * notify window has to be set anew. The release calls give back the interfaces before the graph.
 */
#include "runclip/FilterGraphRecords.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Nulling the pointer makes a second call do nothing, so the release methods can run on a record
// that is half filled or already released.
template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The result carries its own reference for the caller to release. T has to be the type that iid
// names, as the cast cannot check it.
template <class T>
T* Query(IUnknown* from, REFIID iid) {
  void* out = nullptr;
  if (!from || FAILED(from->QueryInterface(iid, &out))) return nullptr;
  return static_cast<T*>(out);
}

// Has to differ from "Video Renderer": FindFilterByName matches parts of names without regard to
// case, and OpenAnimGraph looks for the stock renderer by that text while this one is in the graph
// too.
constexpr WCHAR kOwnRendererName[] = u"Velmora Video Randerer";

// Converts the path; false when it is empty.
bool PathText(const char* path, WCHAR* wide) {
  if (!path || !*path) return false;
  WidenPath(path, wide);
  return true;
}

bool CopyPath(char* field, const char* file) {
  if (!file || std::strlen(file) > static_cast<std::size_t>(kClipPathMax)) return false;
  std::strcpy(field, file);
  return true;
}

IGraphBuilder* NewGraph() {
  void* out = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, &out))) return nullptr;
  return static_cast<IGraphBuilder*>(out);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One state change of a record: the service call, the wait for the
// service's state and the record's new state; nothing in state 0.
bool ChangeState(IMediaControl* control, int& state, HRESULT (IMediaControl::*call)(), OAFilterState wanted,
                 int reached) {
  if (state == kGraphNone) return false;
  // A successful call may only have started the change, so the record waits for the graph to
  // report it; on a failure or timeout it keeps its old state.
  if (FAILED((control->*call)()) || !WaitForGraphState(control, wanted)) return false;
  state = reached;
  return true;
}

}  // namespace

// Finds the pixels of a packed DIB behind its header, masks and colour table. A 40-byte header
// with 8 bits and biClrUsed 0 has 256 entries, so 40 + 1024 = 1064; 16 bits with BI_BITFIELDS and
// no colours gives 40 + 12 = 52.
DWORD DibBitsOffset(const BITMAPINFOHEADER* header) {
  DWORD entries = header->biClrUsed;
  if (!entries && header->biBitCount <= 8) entries = 1u << header->biBitCount;
  DWORD offset = header->biSize + 4 * entries;
  if (header->biCompression == BI_BITFIELDS) offset += 12;
  return offset;
}

// Each byte of the path becomes one 16-bit unit, and the service narrows
// the units back the same way, so a path in the title encoding (two-byte
// characters included) reaches the file system as it was written.
void WidenPath(const char* path, WCHAR* out) {
  int n = 0;
  // The unsigned cast keeps 0x82 as 0x0082, where a signed char would widen to 0xFF82. `out` needs
  // room for kClipPathMax + 1 units.
  for (; path[n] && n < kClipPathMax; ++n) out[n] = static_cast<unsigned char>(path[n]);
  out[n] = 0;
}

// Each try lets GetState wait up to 10 ms, so the tries bound the whole wait. The start value -1
// is no filter state and cannot be mistaken for the wanted one.
bool WaitForGraphState(IMediaControl* control, OAFilterState wanted) {
  for (int i = 0; i < kStateWaitTries; ++i) {
    OAFilterState now = -1;
    if (SUCCEEDED(control->GetState(10, &now)) && now == wanted) return true;
  }
  return false;
}

// Returns 0 with a reference the caller releases, or -1 with a null filter. The first filter whose
// name contains the text wins, so "Video Decoder" also finds "MPEG Video Decoder".
int FindFilterByName(IGraphBuilder* graph, IBaseFilter** filter, const char* name) {
  *filter = nullptr;
  IEnumFilters* list = nullptr;
  if (!graph || FAILED(graph->EnumFilters(&list))) return -1;
  const std::string wanted = Upper(name);
  IBaseFilter* f = nullptr;
  ULONG got = 0;
  while (!*filter && list->Next(1, &f, &got) == S_OK && got == 1) {
    FILTER_INFO info{};
    if (SUCCEEDED(f->QueryFilterInfo(&info))) {
      // The name as 8-bit text of at most 128 bytes.
      char text[128] = {};
      for (int i = 0; i < 127 && info.achName[i]; ++i)
        text[i] = static_cast<char>(info.achName[i] < 256 ? info.achName[i] : '?');
      // QueryFilterInfo adds a reference to the graph, which would keep the graph alive if it were
      // not released here.
      SafeRelease(info.pGraph);
      if (Upper(text).find(wanted) != std::string::npos) {
        *filter = f;
        // Skips the Release below, so the enumerator's reference passes to the caller.
        continue;
      }
    }
    f->Release();
  }
  list->Release();
  return *filter ? 0 : -1;
}

void DisconnectFilterPins(IGraphBuilder* graph, IBaseFilter* filter) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return;
  IPin* pin = nullptr;
  ULONG got = 0;
  while (pins->Next(1, &pin, &got) == S_OK && got == 1) {
    IPin* partner = nullptr;
    if (SUCCEEDED(pin->ConnectedTo(&partner)) && partner) {
      // Disconnect breaks one end only, so both pins of the connection are named.
      graph->Disconnect(partner);
      graph->Disconnect(pin);
      partner->Release();
    }
    pin->Release();
  }
  pins->Release();
}

bool IsFilterConnected(IBaseFilter* filter) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return false;
  bool connected = false;
  IPin* pin = nullptr;
  ULONG got = 0;
  while (pins->Next(1, &pin, &got) == S_OK && got == 1) {
    IPin* partner = nullptr;
    if (SUCCEEDED(pin->ConnectedTo(&partner)) && partner) {
      connected = true;
      partner->Release();
    }
    pin->Release();
  }
  pins->Release();
  return connected;
}

// ---- AnimGRAPH

int AnimGRAPH::CreateAnimGraph(const char* file, DWORD style) {
  // A path that does not fit the record is refused, never cut.
  if (!file || std::strlen(file) > static_cast<std::size_t>(kClipPathMax)) return 0;
  // Expects a record without a graph: the pointer is overwritten and no earlier graph released.
  // The file itself is not opened yet.
  graphBuilder = NewGraph();
  if (!graphBuilder) return 0;
  CopyPath(path, file);
  windowStyle = style;
  return 1;
}

void AnimGRAPH::QueryGraphInterfaces() {
  mediaControl = Query<IMediaControl>(graphBuilder, IID_IMediaControl);
  mediaEventEx = Query<IMediaEventEx>(graphBuilder, IID_IMediaEventEx);
  if (!mediaEventEx) mediaEvent = Query<IMediaEvent>(graphBuilder, IID_IMediaEvent);
  videoWindow = Query<IVideoWindow>(graphBuilder, IID_IVideoWindow);
  mediaSeeking = Query<IMediaSeeking>(graphBuilder, IID_IMediaSeeking);
  basicVideo = Query<IBasicVideo>(graphBuilder, IID_IBasicVideo);
  // Positions count in frames from here on if the graph accepts the format; SetAnimPositions
  // passes its values on unconverted.
  if (mediaSeeking) mediaSeeking->SetTimeFormat(&TIME_FORMAT_FRAME);
  state = kGraphStopped;
}

void AnimGRAPH::ReleaseGraphInterfaces() {
  SafeRelease(mediaControl);
  if (mediaEventEx) {
    // Ends the event messages to the window before the interface goes.
    mediaEventEx->SetNotifyWindow(0, 0, 0);
    SafeRelease(mediaEventEx);
  } else {
    SafeRelease(mediaEvent);
  }
  SafeRelease(videoWindow);
  SafeRelease(mediaSeeking);
  SafeRelease(rendererAccess);
  SafeRelease(basicVideo);
  state = kGraphNone;
}

void AnimGRAPH::ReleaseAnimGraph() {
  ReleaseGraphInterfaces();
  SafeRelease(graphBuilder);
}

// On success the graph and the caller each hold a reference; on failure `filter` is null.
HRESULT AnimGRAPH::AddOwnRenderer(IBaseFilter** filter) {
  *filter = nullptr;
  void* out = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_OwnVideoRenderer, nullptr, CLSCTX_INPROC, IID_IBaseFilter, &out);
  if (FAILED(hr)) return hr;
  auto* f = static_cast<IBaseFilter*>(out);
  if (FAILED(graphBuilder->AddFilter(f, kOwnRendererName))) {
    f->Release();
    return E_FAIL;
  }
  *filter = f;
  return S_OK;
}

// Takes the pin that feeds the stock renderer's first pin and connects it to the first input pin
// of `own` that accepts it. The reference from ConnectedTo keeps the upstream pin usable after the
// disconnect.
HRESULT AnimGRAPH::MoveRendererConnection(IBaseFilter* stock, IBaseFilter* own) {
  bool connected = false;
  IEnumPins* stockPins = nullptr;
  IPin* stockPin = nullptr;
  IPin* upstream = nullptr;
  ULONG got = 0;
  if (SUCCEEDED(stock->EnumPins(&stockPins))) {
    if (stockPins->Next(1, &stockPin, &got) == S_OK && got == 1 && SUCCEEDED(stockPin->ConnectedTo(&upstream))) {
      graphBuilder->Disconnect(upstream);
      graphBuilder->Disconnect(stockPin);
    }
    stockPins->Release();
  }
  IEnumPins* ownPins = nullptr;
  if (upstream && SUCCEEDED(own->EnumPins(&ownPins))) {
    IPin* pin = nullptr;
    while (!connected && ownPins->Next(1, &pin, &got) == S_OK && got == 1) {
      PIN_DIRECTION dir = PINDIR_OUTPUT;
      if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT)
        connected = SUCCEEDED(graphBuilder->Connect(upstream, pin));
      pin->Release();
    }
    ownPins->Release();
  }
  SafeRelease(upstream);
  SafeRelease(stockPin);
  // The stock renderer leaves the graph even when no pin accepted the connection; OpenAnimGraph
  // then removes `own` too and fails.
  graphBuilder->RemoveFilter(stock);
  return connected ? S_OK : E_FAIL;
}

HRESULT AnimGRAPH::RemoveAudioRenderer() {
  IBaseFilter* filter = nullptr;
  // The second name is tried only when the first is not found, and finding neither counts as
  // success.
  if (FindFilterByName(graphBuilder, &filter, "Audio Decoder") != 0 &&
      FindFilterByName(graphBuilder, &filter, "Default DirectSound Device") != 0)
    return S_OK;
  DisconnectFilterPins(graphBuilder, filter);
  HRESULT hr = graphBuilder->RemoveFilter(filter);
  filter->Release();
  return hr;
}

// audioOnly takes precedence over ownRenderer, and of `rect` only the size is used.
HRESULT AnimGRAPH::OpenAnimGraph(HWND owner, int noAudio, int audioOnly, const RECT* rect, int ownRenderer) {
  ReleaseGraphInterfaces();
  WCHAR wide[kClipPathMax + 1];
  if (!PathText(path, wide)) return E_FAIL;
  auto rendered = [](HRESULT hr) { return hr == S_OK || hr == VFW_S_PARTIAL_RENDER; };
  if (audioOnly) {
    if (!rendered(graphBuilder->RenderFile(wide, nullptr))) return E_FAIL;
    IBaseFilter* decoder = nullptr;
    if (FindFilterByName(graphBuilder, &decoder, "Video Decoder") == 0 ||
        FindFilterByName(graphBuilder, &decoder, "Avi Decompressor") == 0) {
      DisconnectFilterPins(graphBuilder, decoder);
      graphBuilder->RemoveFilter(decoder);
      decoder->Release();
    }
  } else if (ownRenderer) {
    IBaseFilter* own = nullptr;
    // Added before RenderFile because the graph tries the filters it already holds first. Where
    // the stock renderer was still chosen, the connection is moved afterwards.
    if (FAILED(AddOwnRenderer(&own))) return E_FAIL;
    if (!rendered(graphBuilder->RenderFile(wide, nullptr))) {
      own->Release();
      return E_FAIL;
    }
    if (!IsFilterConnected(own)) {
      IBaseFilter* stock = nullptr;
      if (FindFilterByName(graphBuilder, &stock, "Video Renderer") != 0) {
        graphBuilder->RemoveFilter(own);
        own->Release();
        return E_FAIL;
      }
      if (FAILED(MoveRendererConnection(stock, own))) {
        graphBuilder->RemoveFilter(own);
        own->Release();
        stock->Release();
        return E_FAIL;
      }
      stock->Release();
    }
    rendererAccess = Query<RendererACCESS>(own, IID_RendererACCESS);
    if (rendererAccess) rendererAccess->SetEnabled(1);
    own->Release();
  } else if (!rendered(graphBuilder->RenderFile(wide, nullptr))) {
    return E_FAIL;
  }
  if (noAudio) RemoveAudioRenderer();
  QueryGraphInterfaces();
  // Without a video window the setup below is skipped, and RunAnimGraph has none to show.
  if (audioOnly) SafeRelease(videoWindow);
  if (!videoWindow) return S_OK;
  videoWindow->put_Owner(reinterpret_cast<OAHWND>(owner));
  videoWindow->put_WindowStyle(static_cast<LONG>(windowStyle));
  videoWindow->put_Visible(OAFALSE);
  // RunAnimGraph makes the window visible but does not move it, so it stays out of sight until it
  // is placed elsewhere.
  videoWindow->put_Left(-10000);
  videoWindow->put_Top(-10000);
  if (rect) {
    videoWindow->put_Width(rect->right - rect->left);
    videoWindow->put_Height(rect->bottom - rect->top);
  }
  return S_OK;
}

HRESULT AnimGRAPH::SetAnimNotifyWindow(HWND window, UINT message, LONG_PTR id) {
  if (!mediaEventEx) return S_OK;
  return mediaEventEx->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<LONG>(message), id);
}

bool AnimGRAPH::SetAnimPositions(int start, int stop) {
  if (state == kGraphNone || !mediaSeeking) return false;
  // -1 leaves that end as it is: start 100 with stop -1 sets only the current position. The DWORD
  // step prevents sign extension, so -2 would become 4294967294.
  LONGLONG current = static_cast<LONGLONG>(static_cast<DWORD>(start));
  LONGLONG end = static_cast<LONGLONG>(static_cast<DWORD>(stop));
  const DWORD currentFlags = start != -1 ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning;
  const DWORD stopFlags = stop != -1 ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning;
  return mediaSeeking->SetPositions(&current, currentFlags, &end, stopFlags) == S_OK;
}

bool AnimGRAPH::SetAnimRate(double rate) {
  if (state == kGraphNone || !mediaSeeking) return false;
  return SUCCEEDED(mediaSeeking->SetRate(rate));
}

bool AnimGRAPH::WaitGraphState(OAFilterState wanted) { return WaitForGraphState(mediaControl, wanted); }

bool AnimGRAPH::RunAnimGraph() {
  if (state == kGraphNone) return false;
  if (videoWindow && FAILED(videoWindow->put_Visible(OATRUE))) return false;
  return ChangeState(mediaControl, state, &IMediaControl::Run, State_Running, kGraphRunning);
}

bool AnimGRAPH::PauseAnimGraph() {
  return ChangeState(mediaControl, state, &IMediaControl::Pause, State_Paused, kGraphPaused);
}

bool AnimGRAPH::StopAnimGraph() {
  return ChangeState(mediaControl, state, &IMediaControl::Stop, State_Stopped, kGraphStopped);
}

void AnimGRAPH::CueAnimFrame() {
  if (!videoWindow || !mediaControl) return;
  LONG visible = OAFALSE;
  videoWindow->get_Visible(&visible);
  OAFilterState was = State_Stopped;
  mediaControl->GetState(10, &was);
  // StopWhenReady cues the graph at its current position, which draws that frame, and then stops
  // it. The visibility read beforehand is put back, and a graph that was running is started again.
  mediaControl->StopWhenReady();
  videoWindow->put_Visible(visible);
  if (was == State_Running) RunAnimGraph();
}

HRESULT AnimGRAPH::GetVideoSize(LONG* width, LONG* height) {
  // No video interface counts as a size of 0 by 0, not as an error.
  if (!basicVideo) {
    if (width) *width = 0;
    if (height) *height = 0;
    return S_OK;
  }
  if (width && FAILED(basicVideo->get_VideoWidth(width))) return kClipFailure;
  if (height && FAILED(basicVideo->get_VideoHeight(height))) return kClipFailure;
  return S_OK;
}

HRESULT AnimGRAPH::GetVideoWindowRect(RECT* rect) {
  *rect = RECT{};
  // The rectangle stays all zero without a window or when a read fails; otherwise left 10 and
  // width 320 give right 330.
  if (!videoWindow) return S_OK;
  LONG left = 0, top = 0, width = 0, height = 0;
  if (FAILED(videoWindow->get_Left(&left)) || FAILED(videoWindow->get_Top(&top)) ||
      FAILED(videoWindow->get_Width(&width)) || FAILED(videoWindow->get_Height(&height)))
    return kClipFailure;
  *rect = RECT{left, top, left + width, top + height};
  return S_OK;
}

// ---- SoundGRAPH

int SoundGRAPH::CreateSoundGraph(const char* file) {
  if (!file || std::strlen(file) > static_cast<std::size_t>(kClipPathMax)) return 0;
  graphBuilder = NewGraph();
  if (!graphBuilder) return 0;
  CopyPath(path, file);
  return 1;
}

void SoundGRAPH::QuerySoundInterfaces() {
  mediaControl = Query<IMediaControl>(graphBuilder, IID_IMediaControl);
  mediaEventEx = Query<IMediaEventEx>(graphBuilder, IID_IMediaEventEx);
  if (!mediaEventEx) mediaEvent = Query<IMediaEvent>(graphBuilder, IID_IMediaEvent);
  // Sounds are placed in seconds, unlike clips, which ask for frames.
  mediaPosition = Query<IMediaPosition>(graphBuilder, IID_IMediaPosition);
  state = kGraphStopped;
}

void SoundGRAPH::ReleaseSoundInterfaces() {
  SafeRelease(mediaControl);
  if (mediaEventEx) {
    mediaEventEx->SetNotifyWindow(0, 0, 0);
    SafeRelease(mediaEventEx);
  } else {
    SafeRelease(mediaEvent);
  }
  SafeRelease(mediaPosition);
  state = kGraphNone;
}

void SoundGRAPH::ReleaseSoundGraph() {
  ReleaseSoundInterfaces();
  SafeRelease(graphBuilder);
}

HRESULT SoundGRAPH::RenderSoundFile() {
  ReleaseSoundInterfaces();
  WCHAR wide[kClipPathMax + 1];
  if (!PathText(path, wide)) return E_FAIL;
  // A partial render fails a sound.
  HRESULT hr = graphBuilder->RenderFile(wide, nullptr);
  // VFW_S_PARTIAL_RENDER is a success code, so it is turned into E_FAIL for callers that test with
  // FAILED.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  QuerySoundInterfaces();
  return S_OK;
}

HRESULT SoundGRAPH::SetSoundNotifyWindow(HWND window, UINT message, LONG_PTR id) {
  if (!mediaEventEx) return S_OK;
  return mediaEventEx->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<LONG>(message), id);
}

bool SoundGRAPH::SetSoundPosition(double seconds) {
  return state != kGraphNone && mediaPosition && SUCCEEDED(mediaPosition->put_CurrentPosition(seconds));
}

bool SoundGRAPH::SetSoundStopTime(double seconds) {
  return state != kGraphNone && mediaPosition && SUCCEEDED(mediaPosition->put_StopTime(seconds));
}

HRESULT SoundGRAPH::GetSoundDuration(double* seconds) {
  // On this E_FAIL `seconds` is left unwritten, so callers test the result first.
  if (state == kGraphNone || !mediaPosition) return E_FAIL;
  return mediaPosition->get_Duration(seconds);
}

HRESULT SoundGRAPH::GetSoundPosition(double* seconds) {
  if (state == kGraphNone || !mediaPosition) return E_FAIL;
  return mediaPosition->get_CurrentPosition(seconds);
}

bool SoundGRAPH::WaitSoundGraphState(OAFilterState wanted) { return WaitForGraphState(mediaControl, wanted); }

// There is no window to show, so unlike RunAnimGraph this goes straight to the state change.
bool SoundGRAPH::RunSoundGraph() {
  return ChangeState(mediaControl, state, &IMediaControl::Run, State_Running, kGraphRunning);
}

bool SoundGRAPH::PauseSoundGraph() {
  return ChangeState(mediaControl, state, &IMediaControl::Pause, State_Paused, kGraphPaused);
}

// The interfaces stay, so a stopped sound can be run again without rendering the file anew.
bool SoundGRAPH::StopSoundGraph() {
  return ChangeState(mediaControl, state, &IMediaControl::Stop, State_Stopped, kGraphStopped);
}
