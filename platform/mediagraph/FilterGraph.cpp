// The filter graph: filters with pins, built from a file, played on a clock
// of its own. A file becomes a source filter with one output pin per stream
// it can play; each picture stream runs through a decoder into a video
// renderer, each sound stream through a decoder into the sound renderer,
// a MIDI file into the MIDI renderer. What plays is what is connected: a
// caller that disconnects or removes a decoder or a renderer silences that
// stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/Dib.h"
#include "platform/kernel/PathMap.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciDevices.h"
#include "platform/mediagraph/FilmSieve.h"
#include "platform/mediagraph/GraphAccess.h"
#include "platform/mediagraph/MediaGraph.h"
#include "platform/mediagraph/MediaStreams.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

// Interface and class ids of this service (its own numbers; only the
// filter library's two are fixed by its callers).
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID CLSID_FilterGraph = {0x51A70001, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x01}};
const CLSID CLSID_AMMultiMediaStream = {0x51A70002, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x02}};
const IID IID_IAMMultiMediaStream = {0x51A70003, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x03}};
const IID IID_IGraphBuilder = {0x51A70010, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x10}};
const IID IID_IFilterGraph = {0x51A70011, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x11}};
const IID IID_IBaseFilter = {0x51A70012, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x12}};
const IID IID_IPin = {0x51A70013, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x13}};
const IID IID_IMediaControl = {0x51A70014, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x14}};
const IID IID_IMediaEvent = {0x51A70015, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x15}};
const IID IID_IMediaEventEx = {0x51A70016, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x16}};
const IID IID_IMediaSeeking = {0x51A70017, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x17}};
const IID IID_IMediaPosition = {0x51A70018, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x18}};
const IID IID_IVideoWindow = {0x51A70019, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x19}};
const IID IID_IBasicVideo = {0x51A7001A, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x1A}};
const GUID TIME_FORMAT_MEDIA_TIME = {0x51A70020, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x20}};
const GUID TIME_FORMAT_FRAME = {0x51A70021, 0x7A3C, 0x4E21, {0x9B, 0x10, 0x52, 0x55, 0x4E, 0x43, 0x4C, 0x21}};
const CLSID CLSID_OwnVideoRenderer = {0xBAE89280, 0x934B, 0x11D2, {0x91, 0xAC, 0xA4, 0x28, 0xB7, 0xC9, 0x54, 0x43}};
const IID IID_RendererACCESS = {0xC3B76A60, 0x8EE8, 0x11D2, {0xB4, 0xF0, 0x00, 0x67, 0x81, 0x74, 0xB1, 0xA0}};

namespace {

// Reference times count units of 100 nanoseconds, so one second is 10,000,000 and one millisecond
// is 10,000. The factor 10000 in Position, StartOutputs, RenderFile and the waits below converts
// between these units and the backend's or MCI's milliseconds.
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
// The timer asks for 50 ticks a second. With kPicturesPerTick at 3, the ticks alone can decode up
// to 150 pictures a second before a video falls behind.
constexpr UINT kGraphTickMs = 20;
// A playing video decodes at most this many pictures at a tick, so a video
// whose decoding is slower than its pictures come falls behind (and seeks
// on when far behind) instead of holding up the page's other work.
constexpr int kPicturesPerTick = 3;

// Each byte goes through unsigned char so that bytes from 0x80 up stay below 256: 0xE9 becomes
// 0x00E9. A sign-extended 0xFFE9 would come back from Narrow as '?'.
std::u16string Wide(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// 16-bit text of the callers holds 8-bit text one unit per byte, so title
// paths come back as they went in.
std::string Narrow(LPCWSTR text) {
  std::string out;
  // A null text gives an empty string. Units of 256 and above have no single byte to go to and
  // become '?', so such a path will not name the same file any more.
  for (LPCWSTR p = text; p && *p; ++p) out.push_back(static_cast<char>(*p < 256 ? *p : '?'));
  return out;
}

// What a pin carries: a stream as stored, or decoded.
enum class MEDIA { CodedVideo, Video, CodedAudio, Audio, Midi };

// The role decides behaviour as well as naming: DecoderFlows and VideoRenderer look decoders up by
// it, and ApplyPlace makes a window for VideoRenderer but not for OwnRenderer.
enum class ROLE { Source, VideoDecoder, AudioDecoder, VideoRenderer, OwnRenderer, AudioRenderer, MidiRenderer };

class FilterGRAPH;
class MediaFILTER;

// One end of a connection. The pins carry no data: the graph owns the readers and voices, and only
// looks at which pins are joined to decide whether a stream plays.
class MediaPIN : public IPin {
 public:
  MediaPIN(MediaFILTER* filter, PIN_DIRECTION dir, MEDIA media) : filter_(filter), dir_(dir), media_(media) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT ConnectedTo(IPin** pin) override {
    if (!pin) return E_POINTER;
    *pin = partner_;
    if (!partner_) return VFW_E_NOT_CONNECTED;
    // The partner is handed out with a reference, which through MediaPIN::AddRef is a reference on
    // its whole filter. The caller has to release it.
    partner_->AddRef();
    return S_OK;
  }
  HRESULT Disconnect() override {
    if (!partner_) return S_FALSE;
    // Clears this end only. The other pin keeps pointing here until it is disconnected as well,
    // and Connect refuses a pin whose partner_ is still set, so rewiring takes a Disconnect on
    // both ends.
    partner_ = nullptr;
    return S_OK;
  }
  HRESULT QueryDirection(PIN_DIRECTION* dir) override {
    if (!dir) return E_POINTER;
    *dir = dir_;
    return S_OK;
  }
  MediaFILTER* Filter() const { return filter_; }
  MEDIA Media() const { return media_; }
  PIN_DIRECTION Direction() const { return dir_; }
  // A plain pointer without a reference, since counted links in both directions would keep two
  // joined filters alive for ever. RemoveFilter and the graph's destructor therefore call
  // DisconnectAll before they release a filter.
  MediaPIN* partner_ = nullptr;

 private:
  MediaFILTER* filter_;
  PIN_DIRECTION dir_;
  MEDIA media_;
};

// An enumerator over a snapshot of references.
template <class BASE, class ELEMENT>
class SnapshotENUM : public BASE {
 public:
  explicit SnapshotENUM(std::vector<ELEMENT*> items) : items_(std::move(items)) {
    // The enumerator holds a reference on each item for its own lifetime, so filters removed from
    // the graph in the middle of an enumeration are still there to be handed out. Release gives
    // these references back.
    for (ELEMENT* e : items_) e->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown)) return E_NOINTERFACE;
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) {
      for (ELEMENT* e : items_) e->Release();
      delete this;
    }
    return n;
  }
  HRESULT Next(ULONG count, ELEMENT** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    while (n < count && at_ < items_.size()) {
      // Every item handed out gets a further reference that belongs to the caller, apart from the
      // one the snapshot holds.
      out[n] = items_[at_++];
      out[n]->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    // S_FALSE means fewer items than asked for. With three items, Next(2) returns S_OK with two,
    // the following Next(2) returns S_FALSE with one, and the one after that S_FALSE with none. A
    // loop that asks for one at a time ends on S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }

 private:
  std::vector<ELEMENT*> items_;
  std::size_t at_ = 0;
  // Starts at one for whoever called EnumPins or EnumFilters, which is why those methods do not
  // call AddRef on the new object.
  ULONG refs_ = 1;
};

// A node of the graph: a role, a name and the pins it owns. It does no media work itself. Since
// references on its pins are counted here, a caller holding a pin keeps the filter and all its
// other pins alive.
class MediaFILTER : public IBaseFilter {
 public:
  MediaFILTER(ROLE role, const char* name) : role_(role), name_(Wide(name)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IBaseFilter)) {
      *out = static_cast<IBaseFilter*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT EnumPins(IEnumPins** out) override {
    if (!out) return E_POINTER;
    std::vector<IPin*> pins;
    for (auto& p : pins_) pins.push_back(p.get());
    *out = new SnapshotENUM<IEnumPins, IPin>(std::move(pins));
    return S_OK;
  }
  // Defined below FilterGRAPH because it converts graph_ to an interface pointer, which needs the
  // complete class.
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;

  ROLE Role() const { return role_; }
  MediaPIN* AddPin(PIN_DIRECTION dir, MEDIA media) {
    pins_.push_back(std::make_unique<MediaPIN>(this, dir, media));
    // The pointer stays good when more pins are added: the vector moves its unique_ptrs, not the
    // pins they own.
    return pins_.back().get();
  }
  MediaPIN* Pin(PIN_DIRECTION dir, MEDIA media) const {
    for (auto& p : pins_)
      if (p->Direction() == dir && p->Media() == media) return p.get();
    return nullptr;
  }
  // The first input pin, or null for a filter without one, such as the source. Decoders and
  // renderers are built here with a single input, so first and only are the same for them.
  MediaPIN* Input() const {
    for (auto& p : pins_)
      if (p->Direction() == PINDIR_INPUT) return p.get();
    return nullptr;
  }
  MediaPIN* Output() const {
    for (auto& p : pins_)
      if (p->Direction() == PINDIR_OUTPUT) return p.get();
    return nullptr;
  }
  // Breaks every connection of the filter at both ends.
  void DisconnectAll() {
    for (auto& p : pins_) {
      // The far end has to go first, as it is reached through partner_, which the next line
      // clears.
      if (p->partner_) p->partner_->partner_ = nullptr;
      p->partner_ = nullptr;
    }
  }
  void SetName(LPCWSTR name) {
    // A null name keeps the one given at construction. RenderFile depends on this, as it adds all
    // its filters with a null name.
    if (name) name_ = name;
  }
  // Not counted: the graph holds a reference on the filter, and one back would make a cycle that
  // never ends. RemoveFilter and the graph's destructor set it to null, so a filter that outlives
  // its graph has to expect null here.
  FilterGRAPH* graph_ = nullptr;

 protected:
  ~MediaFILTER() override = default;

 private:
  ROLE role_;
  std::u16string name_;
  std::vector<std::unique_ptr<MediaPIN>> pins_;
  // The creator's reference. The graph takes its own in AddFilter, and the creator then gives this
  // one up.
  ULONG refs_ = 1;
};

HRESULT MediaPIN::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IPin)) return E_NOINTERFACE;
  *out = static_cast<IPin*>(this);
  AddRef();
  return S_OK;
}
// A pin lives as long as its filter.
ULONG MediaPIN::AddRef() { return filter_->AddRef(); }
ULONG MediaPIN::Release() { return filter_->Release(); }

// ---- video renderers

// The window record of a video renderer: where the picture goes and
// whether it shows. The stock renderer makes a real child window of its
// owner; the filter library's renderer keeps the record only (its caller
// draws the frames).
struct VideoPLACE {
  HWND owner = nullptr;
  HWND drain = nullptr;
  LONG style = 0;
  bool visible = false;
  LONG left = 0, top = 0, width = 0, height = 0;
  std::u16string caption;
  LONG showState = SW_SHOW;
};

// Adds to a filter the window record and the reaction to a new picture. The pixels stay with the
// graph's VideoREADER; the renderer only tells its window or its caller that there is something to
// fetch.
class VideoRENDERER : public MediaFILTER {
 public:
  VideoRENDERER(ROLE role, const char* name) : MediaFILTER(role, name) { AddPin(PINDIR_INPUT, MEDIA::Video); }
  VideoPLACE place;
  HWND window = nullptr;  // the stock renderer's window, once it has an owner
  bool placed = false;    // the size was set from the video
  // The caller's word, written on every new picture. It must stay valid until SetWriteBack
  // replaces it or the renderer is gone.
  DWORD* writeBack = nullptr;
  // A new frame was drawn.
  void OnFrame() {
    if (writeBack) *writeBack = 1;
    // Asks for no background erase, because WM_PAINT covers the whole client area in either case,
    // and erasing first would only make the picture flicker.
    if (window) InvalidateRect(window, nullptr, FALSE);
  }
  void ApplyPlace();
  ~VideoRENDERER() override {
    if (window) DestroyWindow(window);
  }
};

class OwnRENDERER : public VideoRENDERER, public RendererACCESS {
 public:
  OwnRENDERER() : VideoRENDERER(ROLE::OwnRenderer, "Own Video Renderer") {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out && IsEqualGUID(iid, IID_RendererACCESS)) {
      *out = static_cast<RendererACCESS*>(this);
      AddRef();
      return S_OK;
    }
    return VideoRENDERER::QueryInterface(iid, out);
  }
  // Both bases declare AddRef and Release. These overrides send either path to the one counter in
  // MediaFILTER, so a reference taken through one interface can be released through the other.
  ULONG AddRef() override { return VideoRENDERER::AddRef(); }
  ULONG Release() override { return VideoRENDERER::Release(); }
  HRESULT GetFrame(BITMAPINFO** header, void** bits) override;
  HRESULT GetWindow(HWND* w) override {
    if (!w) return E_POINTER;
    *w = nullptr;
    return S_OK;
  }
  HRESULT SetEnabled(LONG value) override {
    enabled_ = value != 0;
    return S_OK;
  }
  HRESULT SetWriteBack(DWORD* word) override {
    writeBack = word;
    return S_OK;
  }

 private:
  bool enabled_ = false;
};

// ---- the graph

struct GraphEVENT {
  LONG code;
  LONG_PTR p1, p2;
};

// All graphs alive, entered by the constructor and removed by the destructor, without references.
// The shared timer walks this set and uses it to tell whether a pointer it copied still names a
// living graph.
std::set<FilterGRAPH*>& LiveGraphs() {
  static std::set<FilterGRAPH*> graphs;
  return graphs;
}

// One timer serves all graphs; zero means none is set. UpdateTimer starts and stops it.
UINT_PTR g_graphTimer = 0;
void OnGraphTimer(HWND, UINT, UINT_PTR, DWORD);

// Owns the media (video_, audio_, midiDevice_) and the filters that describe how it is wired.
// Nothing runs in the background for the pictures: time is worked out from the backend clock in
// Position, and Advance, called by the timer and by most queries, decodes up to that time and
// notices the end. A new query that depends on the play should call Advance first as well.
class FilterGRAPH : public IGraphBuilder,
                    public IMediaControl,
                    public IMediaEventEx,
                    public IMediaSeeking,
                    public IMediaPosition,
                    public IVideoWindow,
                    public IBasicVideo {
 public:
  FilterGRAPH() { LiveGraphs().insert(this); }
  ~FilterGRAPH() override {
    // The outputs stop while filters and devices are still there. Leaving LiveGraphs before
    // UpdateTimer matters too: a dying graph that was running would otherwise still count and keep
    // the timer going.
    StopAll();
    for (MediaFILTER* f : filters_) {
      f->DisconnectAll();
      f->graph_ = nullptr;
      f->Release();
    }
    if (audio_) AudioMIXER::Get().RemoveVoice(audio_.get());
    if (midiDevice_) mciSendCommandA(midiDevice_, MCI_CLOSE, 0, 0);
    LiveGraphs().erase(this);
    UpdateTimer();
  }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each interface base has its own IUnknown, so one must stand for the object's identity.
    // IGraphBuilder is that one, here and in CreateFilterGraphObject, so comparing two IUnknown
    // pointers of a graph works.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IGraphBuilder) || IsEqualGUID(iid, IID_IFilterGraph))
      *out = static_cast<IGraphBuilder*>(this);
    else if (IsEqualGUID(iid, IID_IMediaControl)) *out = static_cast<IMediaControl*>(this);
    else if (IsEqualGUID(iid, IID_IMediaEventEx) || IsEqualGUID(iid, IID_IMediaEvent))
      *out = static_cast<IMediaEventEx*>(this);
    else if (IsEqualGUID(iid, IID_IMediaSeeking)) *out = static_cast<IMediaSeeking*>(this);
    else if (IsEqualGUID(iid, IID_IMediaPosition)) *out = static_cast<IMediaPosition*>(this);
    else if ((IsEqualGUID(iid, IID_IVideoWindow) || IsEqualGUID(iid, IID_IBasicVideo)) && VideoRenderer()) {
      // The two video interfaces are given only while a video renderer is connected. Asking before
      // RenderFile, or on a file with sound alone, yields E_NOINTERFACE, which callers can use to
      // tell whether there is a picture.
      if (IsEqualGUID(iid, IID_IVideoWindow)) *out = static_cast<IVideoWindow*>(this);
      else *out = static_cast<IBasicVideo*>(this);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // IFilterGraph
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    auto* f = dynamic_cast<MediaFILTER*>(filter);
    // Only filters of this service are taken. Any other IBaseFilter fails the cast, because the
    // graph needs the role, pins and back pointer of MediaFILTER.
    if (!f) return E_INVALIDARG;
    if (f->graph_) return VFW_E_NOT_IN_GRAPH;
    f->AddRef();
    f->SetName(name);
    f->graph_ = this;
    filters_.push_back(f);
    return S_OK;
  }
  HRESULT RemoveFilter(IBaseFilter* filter) override {
    auto* f = dynamic_cast<MediaFILTER*>(filter);
    auto it = std::find(filters_.begin(), filters_.end(), f);
    // Also catches null and foreign filters: the cast gives null for them, and filters_ holds no
    // null.
    if (it == filters_.end()) return VFW_E_NOT_IN_GRAPH;
    filters_.erase(it);
    f->DisconnectAll();
    f->graph_ = nullptr;
    // The graph's reference goes last, since it may be the final one and delete the filter; the
    // lines above still use it.
    f->Release();
    return S_OK;
  }
  HRESULT EnumFilters(IEnumFilters** out) override {
    if (!out) return E_POINTER;
    std::vector<IBaseFilter*> items(filters_.begin(), filters_.end());
    *out = new SnapshotENUM<IEnumFilters, IBaseFilter>(std::move(items));
    return S_OK;
  }
  HRESULT Disconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    return pin->Disconnect();
  }

  // IGraphBuilder
  HRESULT Connect(IPin* out, IPin* in) override {
    auto* o = dynamic_cast<MediaPIN*>(out);
    auto* i = dynamic_cast<MediaPIN*>(in);
    if (!o || !i) return E_POINTER;
    if (o->Direction() != PINDIR_OUTPUT || i->Direction() != PINDIR_INPUT) return VFW_E_CANNOT_CONNECT;
    if (o->partner_ || i->partner_) return VFW_E_ALREADY_CONNECTED;
    if (o->Filter()->graph_ != this || i->Filter()->graph_ != this) return VFW_E_NOT_IN_GRAPH;
    // Kinds must match exactly. A coded output does not join a renderer's decoded input, and no
    // decoder is put in between for the caller.
    if (o->Media() != i->Media()) return VFW_E_CANNOT_CONNECT;
    o->partner_ = i;
    i->partner_ = o;
    return S_OK;
  }
  HRESULT RenderFile(LPCWSTR file, LPCWSTR) override;

  // IMediaControl
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG, OAFilterState* state) override {
    if (!state) return E_POINTER;
    // A play that has reached its stop position still reports State_Running. The end is told by
    // the EC_COMPLETE event, and only Stop, StopWhenReady or Pause leave the running state.
    Advance();
    *state = state_;
    return S_OK;
  }
  HRESULT StopWhenReady() override {
    ShowFrameAt(Position());
    StopAll();
    state_ = State_Stopped;
    return S_OK;
  }

  // IMediaEvent
  HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG timeoutMs) override;
  HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) override;
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) override {
    notifyWindow_ = reinterpret_cast<HWND>(window);
    notifyMessage_ = static_cast<UINT>(message);
    notifyInstance_ = instance;
    return S_OK;
  }

  // IMediaSeeking
  HRESULT SetTimeFormat(const GUID* format) override {
    if (!format) return E_POINTER;
    if (IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME)) {
      frames_ = false;
      return S_OK;
    }
    // Frame positions need a frame rate, so this format is accepted only once a video is open.
    // That is what lets GetDuration, FrameAt and FrameTime use video_ without asking when frames_
    // is set.
    if (IsEqualGUID(*format, TIME_FORMAT_FRAME) && video_) {
      frames_ = true;
      return S_OK;
    }
    return E_INVALIDARG;
  }
  HRESULT GetDuration(LONGLONG* d) override {
    if (!d) return E_POINTER;
    *d = frames_ ? video_->FrameCount() : duration_;
    return S_OK;
  }
  HRESULT GetCurrentPosition(LONGLONG* p) override {
    if (!p) return E_POINTER;
    Advance();
    *p = ToFormat(Position());
    return S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* p) override {
    if (!p) return E_POINTER;
    *p = ToFormat(stop_);
    return S_OK;
  }
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT SetRate(double rate) override {
    if (rate <= 0) return E_INVALIDARG;
    // The position is read under the old rate before the new one is stored, because Position
    // multiplies all the time since runClock_ by rate_. Ten seconds into a play from the start at
    // rate 1, storing 2 first would make it read 20 seconds. Restart then begins a new stretch at
    // the right place.
    const REFERENCE_TIME at = Position();
    rate_ = rate;
    if (state_ == State_Running) Restart(at);
    return S_OK;
  }
  HRESULT GetRate(double* rate) override {
    if (!rate) return E_POINTER;
    *rate = rate_;
    return S_OK;
  }

  // IMediaPosition
  HRESULT get_Duration(double* s) override {
    if (!s) return E_POINTER;
    *s = static_cast<double>(duration_) / kUnitsPerSecond;
    return S_OK;
  }
  HRESULT put_CurrentPosition(double s) override {
    REFERENCE_TIME t = Seconds(s);
    // The flag makes the value count as media time even if the caller has chosen frames for
    // IMediaSeeking.
    return SetPositions(&t, AM_SEEKING_AbsolutePositioning | kMediaTimeFlag, nullptr, 0);
  }
  HRESULT get_CurrentPosition(double* s) override {
    if (!s) return E_POINTER;
    Advance();
    *s = static_cast<double>(Position()) / kUnitsPerSecond;
    return S_OK;
  }
  HRESULT put_StopTime(double s) override {
    REFERENCE_TIME t = Seconds(s);
    return SetPositions(nullptr, 0, &t, AM_SEEKING_AbsolutePositioning | kMediaTimeFlag);
  }
  HRESULT get_StopTime(double* s) override {
    if (!s) return E_POINTER;
    *s = static_cast<double>(stop_) / kUnitsPerSecond;
    return S_OK;
  }

  // IVideoWindow (the connected video renderer's)
  HRESULT put_Owner(OAHWND owner) override { return Place([&](VideoRENDERER& r) { r.place.owner = reinterpret_cast<HWND>(owner); }); }
  HRESULT get_Owner(OAHWND* owner) override {
    VideoRENDERER* r = VideoRenderer();
    if (!r) return E_NOINTERFACE;
    if (!owner) return E_POINTER;
    *owner = reinterpret_cast<OAHWND>(r->place.owner);
    return S_OK;
  }
  HRESULT put_WindowStyle(LONG style) override { return Place([&](VideoRENDERER& r) { r.place.style = style; }); }
  HRESULT put_WindowState(LONG show) override {
    return Place([&](VideoRENDERER& r) {
      r.place.showState = show;
      r.place.visible = show != SW_HIDE;
    });
  }
  HRESULT put_Caption(LPCWSTR caption) override {
    return Place([&](VideoRENDERER& r) { r.place.caption = caption ? caption : u""; });
  }
  HRESULT put_Visible(LONG visible) override { return Place([&](VideoRENDERER& r) { r.place.visible = visible != 0; }); }
  HRESULT get_Visible(LONG* visible) override { return Get(visible, [](VideoRENDERER& r) { return r.place.visible ? OATRUE : OAFALSE; }); }
  HRESULT put_Left(LONG v) override { return Place([&](VideoRENDERER& r) { r.place.left = v; }); }
  HRESULT put_Top(LONG v) override { return Place([&](VideoRENDERER& r) { r.place.top = v; }); }
  // A negative size is stored as zero, and get_Width then reports that zero rather than what was
  // put.
  HRESULT put_Width(LONG v) override { return Place([&](VideoRENDERER& r) { r.place.width = std::max<LONG>(0, v); }); }
  HRESULT put_Height(LONG v) override { return Place([&](VideoRENDERER& r) { r.place.height = std::max<LONG>(0, v); }); }
  HRESULT get_Left(LONG* v) override { return Get(v, [](VideoRENDERER& r) { return r.place.left; }); }
  HRESULT get_Top(LONG* v) override { return Get(v, [](VideoRENDERER& r) { return r.place.top; }); }
  HRESULT get_Width(LONG* v) override { return Get(v, [](VideoRENDERER& r) { return r.place.width; }); }
  HRESULT get_Height(LONG* v) override { return Get(v, [](VideoRENDERER& r) { return r.place.height; }); }
  HRESULT put_MessageDrain(OAHWND drain) override { return Place([&](VideoRENDERER& r) { r.place.drain = reinterpret_cast<HWND>(drain); }); }

  // IBasicVideo
  HRESULT get_VideoWidth(LONG* w) override {
    if (!w) return E_POINTER;
    if (!video_ || !VideoRenderer()) return E_NOINTERFACE;
    *w = video_->Width();
    return S_OK;
  }
  HRESULT get_VideoHeight(LONG* h) override {
    if (!h) return E_POINTER;
    if (!video_ || !VideoRenderer()) return E_NOINTERFACE;
    *h = video_->Height();
    return S_OK;
  }
  HRESULT GetCurrentImage(LONG* size, LONG* image) override;

  // ---- for the renderers, the timer and the service's own devices
  VideoREADER* Video() { return video_.get(); }
  VideoRENDERER* Renderer() const { return VideoRenderer(); }
  bool VideoFlows() const;
  void Advance();
  OAFilterState StateNow() const { return state_; }

 private:
  // The bit lies outside AM_SEEKING_PositioningBitsMask, so SetPositions still reads the plain
  // mode from the same flags while FromFormat sees this one.
  static constexpr DWORD kMediaTimeFlag = 0x80000000u;  // positions in media time whatever the format

  VideoRENDERER* VideoRenderer() const {
    MediaFILTER* decoder = nullptr;
    for (MediaFILTER* f : filters_)
      if (f->Role() == ROLE::VideoDecoder) decoder = f;
    MediaPIN* out = decoder ? decoder->Output() : nullptr;
    // The renderer fed by the decoder comes first. If that output is open, the search goes on to a
    // renderer whose own input still has a partner, as after Disconnect on the decoder's end
    // alone.
    if (out && out->partner_) return dynamic_cast<VideoRENDERER*>(out->partner_->Filter());
    // A renderer left in the graph keeps its window even when unfed.
    for (MediaFILTER* f : filters_)
      if (auto* r = dynamic_cast<VideoRENDERER*>(f); r && r->Input()->partner_) return r;
    return nullptr;
  }
  template <class FN>
  HRESULT Place(FN fn) {
    VideoRENDERER* r = VideoRenderer();
    if (!r) return E_NOINTERFACE;
    fn(*r);
    // All the put_ methods come through here: change the record, then bring the window into line
    // with it. Before a connected renderer exists nothing is stored and the caller gets
    // E_NOINTERFACE.
    r->ApplyPlace();
    return S_OK;
  }
  template <class FN>
  HRESULT Get(LONG* out, FN fn) {
    VideoRENDERER* r = VideoRenderer();
    if (!r) return E_NOINTERFACE;
    if (!out) return E_POINTER;
    *out = fn(*r);
    return S_OK;
  }
  bool AudioFlows() const;
  bool DecoderFlows(ROLE role) const;
  bool MidiFlows() const { return midiDevice_ != 0; }
  // Rounds to the nearest unit: 1.5 seconds gives 15,000,000.
  static REFERENCE_TIME Seconds(double s) { return static_cast<REFERENCE_TIME>(std::llround(s * kUnitsPerSecond)); }
  REFERENCE_TIME FrameTime(LONGLONG frame) const {
    return static_cast<REFERENCE_TIME>(std::llround(static_cast<double>(frame) * kUnitsPerSecond / video_->Fps()));
  }
  LONGLONG FrameAt(REFERENCE_TIME t) const {
    // The small addition makes up for FrameTime's rounding. At 15 pictures a second, frame 2 is at
    // 1,333,333.33, stored as 1,333,333; back again that is 1.9999995, which floor alone would
    // turn into frame 1. With the addition it is frame 2.
    return static_cast<LONGLONG>(std::floor(static_cast<double>(t) * video_->Fps() / kUnitsPerSecond + 1e-6));
  }
  LONGLONG ToFormat(REFERENCE_TIME t) const { return frames_ ? FrameAt(t) : t; }
  REFERENCE_TIME FromFormat(LONGLONG v, DWORD flags) const {
    // Also used for relative moves, where the value is a distance: 50 frames at 25 a second become
    // 20,000,000, or two seconds.
    return frames_ && !(flags & kMediaTimeFlag) ? FrameTime(v) : v;
  }
  REFERENCE_TIME Position() const {
    // While the graph is not running the position is rest_, so a method that leaves the running
    // state must store Position() in rest_ before it changes state_.
    if (state_ != State_Running) return rest_;
    // The unsigned difference stays right when the millisecond counter wraps round.
    const DWORD elapsed = GetBackend().Now() - runClock_;
    // 250 ms at rate 2 add 250 * 10000 * 2 = 5,000,000 units, half a second of media.
    const REFERENCE_TIME t = runFrom_ + static_cast<REFERENCE_TIME>(elapsed * 10000.0 * rate_);
    // The clock holds at the stop position. Where play began beyond the stop, the limit is
    // runFrom_ instead, so the position does not jump back.
    return std::min(t, std::max(runFrom_, stop_));
  }
  // Budget: pictures decoded at most (0: as many as frame t needs).
  void ShowFrameAt(REFERENCE_TIME t, int budget = 0) {
    if (!video_ || !VideoFlows()) return;
    // Comparing the current picture before and after keeps OnFrame to real changes. Between two
    // pictures the ticks decode nothing new, and the window is not repainted nor the caller's word
    // set.
    const LONGLONG before = video_->Current();
    if (video_->Decode(FrameAt(t), budget) && video_->Current() != before)
      if (VideoRenderer()) VideoRenderer()->OnFrame();
  }
  void StartOutputs(REFERENCE_TIME from);
  // The sound leaves the mixer too: a graph paused, stopped or played to
  // its end keeps no voice there, and the sound stream can come to rest.
  void StopSound() {
    if (!audio_) return;
    {
      // The inner scope gives the lock back before RemoveVoice is called.
      MixerLOCK lock;
      audio_->Halt();
    }
    AudioMIXER::Get().RemoveVoice(audio_.get());
  }
  void StopAll() {
    StopSound();
    if (midiDevice_) {
      MCI_GENERIC_PARMS p{};
      // MCI_WAIT makes the call return only once the device has stopped, so Restart can send
      // MCI_PLAY straight after.
      mciSendCommandA(midiDevice_, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p));
    }
  }
  void Restart(REFERENCE_TIME at) {
    // Sets a new origin for the clock and starts the outputs from there. It leaves state_ and
    // completed_ alone: callers set them as their case needs, and they must store stop_
    // beforehand, because StartOutputs hands it to the outputs as the end.
    rest_ = at;
    runFrom_ = at;
    StopAll();
    StartOutputs(at);
    // The clock starts once the outputs have: starting the sound output can
    // take a while, and the play would end that much before its sound.
    runClock_ = GetBackend().Now();
  }
  // A seek or a pause replaces the play that ran out: its completion, queued
  // and not yet read, is no longer told.
  void DropCompletion() {
    std::erase_if(events_, [](const GraphEVENT& e) { return e.code == EC_COMPLETE; });
  }
  void Queue(LONG code, LONG_PTR p1, LONG_PTR p2) {
    events_.push_back({code, p1, p2});
    // The message only says that something is waiting. The event itself stays in the queue until
    // GetEvent takes it, so a caller that sets no window can poll instead.
    if (notifyWindow_) PostMessageA(notifyWindow_, notifyMessage_, 0, notifyInstance_);
  }
  static void UpdateTimer();

  ULONG refs_ = 1;
  // Each entry carries one reference, taken in AddFilter.
  std::vector<MediaFILTER*> filters_;
  std::unique_ptr<VideoREADER> video_;
  std::unique_ptr<AudioVOICE> audio_;
  UINT midiDevice_ = 0;
  // Set at the end of a successful RenderFile. Run, Pause and SetPositions refuse to work before
  // that.
  bool rendered_ = false;
  bool frames_ = false;
  OAFilterState state_ = State_Stopped;
  double rate_ = 1.0;
  // The length of the longest stream. SetPositions keeps both stop_ and the position within 0 and
  // this.
  REFERENCE_TIME duration_ = 0;
  REFERENCE_TIME stop_ = 0;
  // The position while not running, and the place the next Run starts from.
  REFERENCE_TIME rest_ = 0;
  // Together with runClock_ the origin of the running clock: the media time and the backend time
  // of the last Restart.
  REFERENCE_TIME runFrom_ = 0;
  DWORD runClock_ = 0;
  // The current play has reached its stop and its EC_COMPLETE has been queued. It keeps Advance
  // from queuing a second one and takes the graph out of the timer's count, although state_ is
  // still running.
  bool completed_ = false;
  std::deque<GraphEVENT> events_;
  HWND notifyWindow_ = nullptr;
  UINT notifyMessage_ = 0;
  LONG_PTR notifyInstance_ = 0;

  friend void OnGraphTimer(HWND, UINT, UINT_PTR, DWORD);
};

HRESULT MediaFILTER::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  // At most 127 units are copied, so the zero left by the memset always ends the name.
  const std::size_t n = std::min<std::size_t>(name_.size(), 127);
  std::copy(name_.begin(), name_.begin() + static_cast<std::ptrdiff_t>(n), info->achName);
  info->pGraph = graph_ ? static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(graph_)) : nullptr;
  // The caller receives the graph with a reference and has to release pGraph.
  if (info->pGraph) info->pGraph->AddRef();
  return S_OK;
}

HRESULT OwnRENDERER::GetFrame(BITMAPINFO** header, void** bits) {
  if (!header || !bits) return E_POINTER;
  *header = nullptr;
  *bits = nullptr;
  if (!graph_ || !Input()->partner_) return VFW_E_NOT_CONNECTED;
  // Brings the picture up to the clock first, so a caller that polls GetFrame sees the play move
  // on even between timer ticks.
  graph_->Advance();
  VideoREADER* v = graph_->Video();
  // No picture yet is S_FALSE with both pointers null, not a failure, so callers must look at the
  // pointers and not just test for an error. What they get otherwise are the reader's own buffers,
  // not copies.
  if (!v || !v->HasFrame()) return S_FALSE;
  *header = v->Header();
  *bits = v->Bits();
  return S_OK;
}

// ---- the stock renderer's window

constexpr const char* kVideoWindowClass = "QzVideoRenderer";

LRESULT VideoWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive while CreateWindowExA is still running, because ApplyPlace
  // stores the pointer only afterwards. Those messages fall through to DefWindowProcA.
  auto* r = reinterpret_cast<VideoRENDERER*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    // A renderer taken out of its graph has a null graph_, and its window then paints black.
    VideoREADER* v = r && r->graph_ ? r->graph_->Video() : nullptr;
    RECT client{};
    GetClientRect(hwnd, &client);
    if (v && v->HasFrame()) {
      SetStretchBltMode(dc, COLORONCOLOR);
      // The whole picture is stretched to the client area, so the window's size alone decides the
      // scaling and the aspect ratio is not kept.
      StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, v->Width(), v->Height(), v->Bits(), v->Header(),
                    DIB_RGB_COLORS, SRCCOPY);
    } else {
      PatBlt(dc, 0, 0, client.right, client.bottom, BLACKNESS);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  // With a drain set, mouse and keyboard messages are posted there and not handled here, so the
  // owner gets clicks and keys made over the picture.
  if (r && r->place.drain && ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST)))
    return PostMessageA(r->place.drain, msg, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void VideoRENDERER::ApplyPlace() {
  if (Role() != ROLE::VideoRenderer) return;
  // A child window needs a parent, so nothing is created until an owner is known. Place, style and
  // caption put before that are only kept in the record, and the position, size, caption and
  // visibility are applied from it when the owner comes.
  if (!window && place.owner) {
    WNDCLASSA wc{};
    // The class is registered once and shared by later renderers.
    if (!GetClassInfoA(nullptr, kVideoWindowClass, &wc)) {
      wc.lpfnWndProc = &VideoWindowProc;
      wc.lpszClassName = kVideoWindowClass;
      RegisterClassA(&wc);
    }
    window = CreateWindowExA(0, kVideoWindowClass, "", WS_CHILD, place.left, place.top, place.width, place.height,
                             place.owner, nullptr, nullptr, nullptr);
    if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  if (!window) return;
  // A new owner moves the existing window. Clearing the owner leaves it with its old parent.
  if (place.owner && GetParent(window) != place.owner) SetParent(window, place.owner);
  SetWindowPos(window, nullptr, place.left, place.top, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);
  std::string caption;
  for (char16_t c : place.caption) caption.push_back(static_cast<char>(c < 256 ? c : '?'));
  SetWindowTextA(window, caption.c_str());
  // SW_SHOWNA shows the window without activating it, so a starting video does not take the focus.
  ShowWindow(window, place.visible ? SW_SHOWNA : SW_HIDE);
}

// ---- building

MediaFILTER* NewFilter(ROLE role, const char* name) {
  if (role == ROLE::VideoRenderer) return new VideoRENDERER(role, name);
  return new MediaFILTER(role, name);
}

HRESULT FilterGRAPH::RenderFile(LPCWSTR file, LPCWSTR) {
  if (!file || !*file) return E_INVALIDARG;
  // A graph takes one file. For another the caller creates a new graph.
  if (rendered_) return VFW_E_CANNOT_RENDER;
  const std::string windowsPath = Narrow(file);
  const std::string host = qz::PathMapToHost(windowsPath.c_str());
  MediaPROBE probe;
  HRESULT hr = ProbeMediaFile(host, probe);
  if (FAILED(hr)) return hr;
  // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole text is
  // the name. "MOVIES\INTRO.AVI" gives "INTRO.AVI", which becomes the source filter's name.
  std::string base = windowsPath.substr(windowsPath.find_last_of("\\/") + 1);
  auto add = [&](MediaFILTER* f) {
    // AddFilter takes the graph's reference and the next line drops the creator's, so the graph is
    // the sole owner. The returned pointer is good for as long as the filter stays in the graph.
    AddFilter(f, nullptr);
    f->Release();
    return f;
  };
  MediaFILTER* source = add(NewFilter(ROLE::Source, base.c_str()));
  if (probe.midi) {
    MCI_OPEN_PARMSA open{0, 0, "sequencer", windowsPath.c_str(), nullptr};
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)))
      return VFW_E_UNSUPPORTED_STREAM;
    midiDevice_ = open.wDeviceID;
    MCI_STATUS_PARMS status{0, 0, MCI_STATUS_LENGTH, 0};
    mciSendCommandA(midiDevice_, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&status));
    // The length comes in milliseconds and is widened before the multiplication: 90,000 ms gives
    // 900,000,000, and a long piece would overflow 32 bits.
    duration_ = static_cast<REFERENCE_TIME>(status.dwReturn) * 10000;
    MediaFILTER* renderer = add(NewFilter(ROLE::MidiRenderer, "MIDI Renderer"));
    Connect(source->AddPin(PINDIR_OUTPUT, MEDIA::Midi), renderer->AddPin(PINDIR_INPUT, MEDIA::Midi));
  }
  if (probe.video) {
    video_ = VideoREADER::Open(host);
    if (!video_) return VFW_E_UNSUPPORTED_STREAM;
    MediaFILTER* decoder = add(NewFilter(ROLE::VideoDecoder, probe.rawVideo ? "AVI Decompressor" : "Video Decoder"));
    Connect(source->AddPin(PINDIR_OUTPUT, MEDIA::CodedVideo), decoder->AddPin(PINDIR_INPUT, MEDIA::CodedVideo));
    MediaPIN* decoded = decoder->AddPin(PINDIR_OUTPUT, MEDIA::Video);
    // A renderer the caller put into the graph beforehand is used first.
    for (MediaFILTER* f : filters_)
      if (auto* r = dynamic_cast<VideoRENDERER*>(f); r && !r->Input()->partner_) {
        // This is how the filter library's renderer gets the pictures: the caller adds it with
        // AddFilter before RenderFile, and its free input is taken here.
        Connect(decoded, r->Input());
        break;
      }
    // The stock renderer is added only after the loop, because AddFilter grows filters_, which the
    // loop is walking.
    if (!decoded->partner_) Connect(decoded, add(NewFilter(ROLE::VideoRenderer, "Video Renderer"))->Input());
    // The longest stream sets the duration. Video of 250 frames at 25 a second gives 100,000,000;
    // sound of 10.5 seconds then raises it to 105,000,000, and the play runs on for the last half
    // second without new pictures.
    duration_ = std::max(duration_, FrameTime(video_->FrameCount()));
    if (auto* r = VideoRenderer()) {
      // The record starts out at the video's own size, so a caller that sets only an owner and
      // visibility gets an unscaled picture.
      r->place.width = video_->Width();
      r->place.height = video_->Height();
    }
  }
  if (probe.audio) {
    audio_ = AudioVOICE::Open(host);
    if (audio_) {
      MediaFILTER* decoder = add(NewFilter(ROLE::AudioDecoder, "Audio Decoder"));
      Connect(source->AddPin(PINDIR_OUTPUT, MEDIA::CodedAudio), decoder->AddPin(PINDIR_INPUT, MEDIA::CodedAudio));
      MediaFILTER* renderer = add(NewFilter(ROLE::AudioRenderer, "Default DirectSound Device"));
      Connect(decoder->AddPin(PINDIR_OUTPUT, MEDIA::Audio), renderer->AddPin(PINDIR_INPUT, MEDIA::Audio));
      duration_ = std::max(duration_, Seconds(audio_->Seconds()));
    } else {
      // Sound that cannot be opened does not fail the call. It counts as a stream left out and
      // turns the result into VFW_S_PARTIAL_RENDER, which is a success code; video that cannot be
      // opened ends the call with an error.
      ++probe.unrendered;
    }
  }
  rendered_ = true;
  stop_ = duration_;
  return probe.unrendered ? VFW_S_PARTIAL_RENDER : S_OK;
}

// A stream plays when its decoder is still in the graph and connected at
// both ends.
bool FilterGRAPH::DecoderFlows(ROLE role) const {
  for (MediaFILTER* f : filters_) {
    if (f->Role() != role) continue;
    MediaPIN* in = f->Input();
    MediaPIN* out = f->Output();
    // The first decoder of the role settles the answer; a graph built by RenderFile has at most
    // one of each.
    return in && in->partner_ && out && out->partner_;
  }
  return false;
}

bool FilterGRAPH::VideoFlows() const { return video_ && DecoderFlows(ROLE::VideoDecoder); }
bool FilterGRAPH::AudioFlows() const { return audio_ && DecoderFlows(ROLE::AudioDecoder); }

// ---- playing

void FilterGRAPH::StartOutputs(REFERENCE_TIME from) {
  const double fromS = static_cast<double>(from) / kUnitsPerSecond;
  const double toS = static_cast<double>(stop_) / kUnitsPerSecond;
  // With nothing left before the stop position no output is started, and the next Advance reports
  // the end.
  if (AudioFlows() && from < stop_) {
    audio_->Start(fromS, toS, rate_);
    AudioMIXER::Get().AddVoice(audio_.get());
  }
  if (MidiFlows() && from < stop_) {
    // MCI counts in milliseconds, so fractions are cut off: 12,345,678 units become 1234 ms. The
    // end is handed over here too, and the device stops there by itself.
    MCI_PLAY_PARMS play{0, static_cast<DWORD>(from / 10000), static_cast<DWORD>(stop_ / 10000)};
    mciSendCommandA(midiDevice_, MCI_PLAY, MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play));
  }
}

HRESULT FilterGRAPH::Run() {
  if (!rendered_) return VFW_E_WRONG_STATE;
  Advance();
  // A graph already running is left as it is, even if it has played to its end. To play again the
  // caller seeks, or stops or pauses and then seeks and runs.
  if (state_ == State_Running) return S_OK;
  REFERENCE_TIME at = rest_;
  if (at >= stop_ && state_ == State_Stopped) at = std::min(at, stop_);
  completed_ = false;
  // The state has to be running before Restart and ShowFrameAt, so that Position follows the clock
  // from here on.
  state_ = State_Running;
  Restart(at);
  ShowFrameAt(at);
  UpdateTimer();
  // Started at its end, the play has nothing to wait for, so Advance queues the completion at once
  // instead of at the next tick.
  if (at >= stop_) Advance();
  return S_OK;
}

HRESULT FilterGRAPH::Pause() {
  if (!rendered_) return VFW_E_WRONG_STATE;
  Advance();
  // Comes after Advance, which may itself have found the end and queued the event that is to be
  // dropped.
  DropCompletion();
  rest_ = Position();
  StopAll();
  state_ = State_Paused;
  ShowFrameAt(rest_);
  UpdateTimer();
  return S_OK;
}

HRESULT FilterGRAPH::Stop() {
  Advance();
  // Read while state_ is still running; afterwards Position would only return the old rest_. Stop
  // keeps the place and does not rewind, and unlike Pause it leaves a queued completion for the
  // caller to read.
  rest_ = Position();
  StopAll();
  state_ = State_Stopped;
  UpdateTimer();
  return S_OK;
}

HRESULT FilterGRAPH::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  if (!rendered_) return VFW_E_WRONG_STATE;
  const DWORD curMode = currentFlags & AM_SEEKING_PositioningBitsMask;
  const DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
  // Either half may be left out by passing no positioning bits, and its pointer may then be null.
  if ((curMode && !current) || (stopMode && !stop)) return E_POINTER;
  Advance();
  const REFERENCE_TIME now = Position();
  REFERENCE_TIME newStop = stop_;
  if (stopMode == AM_SEEKING_AbsolutePositioning) newStop = FromFormat(*stop, stopFlags);
  else if (stopMode == AM_SEEKING_RelativePositioning) newStop = stop_ + FromFormat(*stop, stopFlags);
  newStop = std::clamp<REFERENCE_TIME>(newStop, 0, duration_);
  REFERENCE_TIME at = now;
  if (curMode == AM_SEEKING_AbsolutePositioning) at = FromFormat(*current, currentFlags);
  else if (curMode == AM_SEEKING_RelativePositioning) at = now + FromFormat(*current, currentFlags);
  // With a duration of 100,000,000 and the play at 80,000,000, a relative move of 50,000,000 gives
  // 130,000,000 and is held at 100,000,000. The limit is the duration and not stop_, so a position
  // past the stop is allowed; a running graph then completes at the next Advance.
  at = std::clamp<REFERENCE_TIME>(at, 0, duration_);
  // Stored before Restart, which passes it on to the outputs, but after now was read, since
  // Position is limited by the old value.
  stop_ = newStop;
  if (curMode) {
    DropCompletion();
    completed_ = false;
    if (state_ == State_Running) Restart(at);
    else rest_ = at;
    // A paused or running graph shows the new place at once. A stopped one only remembers it, and
    // the picture is decoded when it runs or pauses.
    if (state_ != State_Stopped) ShowFrameAt(at);
  } else if (stopMode && state_ == State_Running) {
    completed_ = false;
    // The outputs were started with the old end, so a changed stop takes a restart from the
    // present position.
    Restart(now);
  }
  UpdateTimer();
  return S_OK;
}

// The heartbeat of the play: catch the picture up with the clock, then look for the end. It may be
// called at any time and as often as wanted, since it does nothing unless the graph is running and
// queues the end only once per play.
void FilterGRAPH::Advance() {
  if (state_ != State_Running) return;
  const REFERENCE_TIME at = Position();
  ShowFrameAt(at, kPicturesPerTick);
  if (!completed_ && at >= stop_) {
    completed_ = true;
    rest_ = at;
    StopSound();
    // Queued after completed_, rest_ and the sound are settled, so whoever reads the event finds
    // the play finished.
    Queue(EC_COMPLETE, 0, 0);
    UpdateTimer();
  }
}

HRESULT FilterGRAPH::GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG timeoutMs) {
  if (!code || !p1 || !p2) return E_POINTER;
  Advance();
  // Waiting makes sense only while an end can still come. A stopped, paused or finished graph with
  // an empty queue returns E_ABORT at once, even with a negative timeout.
  if (events_.empty() && timeoutMs != 0 && state_ == State_Running && !completed_) {
    // Waiting moves the clock; at most until the end of the play.
    const REFERENCE_TIME left = stop_ - Position();
    // The media time left, as real milliseconds: 5,000,000 units at rate 2 are 500 ms of media and
    // 250 ms of waiting. Rounding up keeps the wait from ending just short of the stop.
    DWORD wait = static_cast<DWORD>(std::ceil(static_cast<double>(left) / 10000.0 / rate_));
    if (timeoutMs > 0) wait = std::min<DWORD>(wait, static_cast<DWORD>(timeoutMs));
    GetBackend().Pause(wait);
    Advance();
  }
  if (events_.empty()) return E_ABORT;
  const GraphEVENT e = events_.front();
  events_.pop_front();
  *code = e.code;
  *p1 = e.p1;
  *p2 = e.p2;
  return S_OK;
}

HRESULT FilterGRAPH::WaitForCompletion(LONG timeoutMs, LONG* code) {
  if (!code) return E_POINTER;
  *code = 0;
  const DWORD start = GetBackend().Now();
  for (;;) {
    Advance();
    // Tells of the end without taking the event, so GetEvent can still read EC_COMPLETE
    // afterwards.
    if (completed_) {
      *code = EC_COMPLETE;
      return S_OK;
    }
    if (state_ != State_Running) return VFW_E_WRONG_STATE;
    const DWORD waited = GetBackend().Now() - start;
    // A negative timeout waits without limit, and zero looks once and returns.
    if (timeoutMs >= 0 && waited >= static_cast<DWORD>(timeoutMs)) return E_ABORT;
    const REFERENCE_TIME left = stop_ - Position();
    // At least 1 ms, so the loop does not spin on a wait of zero.
    DWORD wait = std::max<DWORD>(1, static_cast<DWORD>(std::ceil(static_cast<double>(left) / 10000.0 / rate_)));
    // The check above has returned if waited reached the timeout, so the subtraction cannot wrap.
    // With a timeout of 220 ms, 150 waited and 500 still to play, the wait is 70.
    if (timeoutMs >= 0) wait = std::min<DWORD>(wait, static_cast<DWORD>(timeoutMs) - waited);
    // Waits go in slices of at most 100 ms, so the pictures keep moving through Advance and a
    // false result from MediaWaitPause ends the wait soon.
    if (!MediaWaitPause(std::min<DWORD>(wait, 100))) return E_ABORT;
  }
}

HRESULT FilterGRAPH::GetCurrentImage(LONG* size, LONG* image) {
  if (!size) return E_POINTER;
  if (!video_ || !VideoRenderer()) return E_NOINTERFACE;
  if (state_ == State_Running) return VFW_E_NOT_PAUSED;
  // A stopped graph may not have decoded anything yet, so the picture at the resting place is
  // fetched now.
  if (!video_->HasFrame()) ShowFrameAt(rest_);
  if (!video_->HasFrame()) return E_FAIL;
  const LONG need = static_cast<LONG>(sizeof(BITMAPINFOHEADER) + video_->BitsSize());
  // A null image only asks for the size. The caller allocates that much and calls again: a header
  // of 40 bytes and 1,228,800 bytes of pixels need 1,228,840.
  if (!image) {
    *size = need;
    return S_OK;
  }
  if (*size < need) return E_OUTOFMEMORY;
  std::memcpy(image, video_->Header(), sizeof(BITMAPINFOHEADER));
  // The cast makes the offset count bytes. Added to a LONG pointer, 40 would mean 160 bytes.
  std::memcpy(reinterpret_cast<BYTE*>(image) + sizeof(BITMAPINFOHEADER), video_->Bits(), video_->BitsSize());
  return S_OK;
}

void OnGraphTimer(HWND, UINT, UINT_PTR, DWORD) {
  // Works on a copy, because Release can delete a graph, which takes itself out of the set while
  // it is being walked.
  std::vector<FilterGRAPH*> graphs(LiveGraphs().begin(), LiveGraphs().end());
  for (FilterGRAPH* g : graphs) {
    if (!LiveGraphs().count(g)) continue;
    // Holds the graph through Advance, so it cannot go away in the middle of it.
    g->AddRef();
    g->Advance();
    g->Release();
  }
}

void FilterGRAPH::UpdateTimer() {
  bool running = false;
  // Only graphs that run and have not reached their end need ticks. Any change to state_ or
  // completed_ can alter this, so it should be followed by a call to UpdateTimer.
  for (FilterGRAPH* g : LiveGraphs()) running = running || (g->state_ == State_Running && !g->completed_);
  if (running && !g_graphTimer) g_graphTimer = SetTimer(nullptr, 0, kGraphTickMs, &OnGraphTimer);
  if (!running && g_graphTimer) {
    KillTimer(nullptr, g_graphTimer);
    g_graphTimer = 0;
  }
}

}  // namespace

// Returned with the creator's single reference. CoCreateInstance releases it after QueryInterface,
// so an interface the graph does not offer leaves no graph behind.
IUnknown* CreateFilterGraphObject() { return static_cast<IGraphBuilder*>(new FilterGRAPH); }
// The object has two IUnknown bases, and the cast goes through IBaseFilter to name the same one
// that QueryInterface returns for IID_IUnknown.
IUnknown* CreateOwnRendererObject() { return static_cast<IBaseFilter*>(static_cast<VideoRENDERER*>(new OwnRENDERER)); }

int MediaGraphCount() { return static_cast<int>(LiveGraphs().size()); }

void MediaGraphResetState() {
  // Graphs still held by a caller stay alive; their timer goes.
  if (g_graphTimer) KillTimer(nullptr, g_graphTimer);
  // Zero lets the next UpdateTimer that finds a playing graph set a new timer.
  g_graphTimer = 0;
}

// ---- the service's own devices

namespace {
// Null for a null pointer or a graph of another implementation; the functions below then answer
// null, false or 0.
FilterGRAPH* AsGraph(IGraphBuilder* graph) { return dynamic_cast<FilterGRAPH*>(graph); }
}  // namespace

HWND GraphVideoWindowHandle(IGraphBuilder* graph) {
  FilterGRAPH* g = AsGraph(graph);
  VideoRENDERER* r = g ? g->Renderer() : nullptr;
  // Null also while the renderer has no owner yet, and for the filter library's renderer, which
  // makes no window.
  return r ? r->window : nullptr;
}

bool DrawGraphFrame(IGraphBuilder* graph, HDC dc, const RECT& rect) {
  FilterGRAPH* g = AsGraph(graph);
  if (!g) return false;
  // Drawing moves the play on too, so a caller that repaints in a loop gets current pictures
  // without waiting for the timer.
  g->Advance();
  VideoREADER* v = g->Video();
  if (!v || !v->HasFrame()) return false;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, v->Width(), v->Height(),
                v->Bits(), v->Header(), DIB_RGB_COLORS, SRCCOPY);
  return true;
}

double GraphFramesPerSecond(IGraphBuilder* graph) {
  FilterGRAPH* g = AsGraph(graph);
  return g && g->Video() ? g->Video()->Fps() : 0;
}

LONGLONG GraphPicturesDecoded(IGraphBuilder* graph) {
  FilterGRAPH* g = AsGraph(graph);
  return g && g->Video() ? g->Video()->PicturesDecoded() : 0;
}

LONGLONG GraphFrameCount(IGraphBuilder* graph) {
  FilterGRAPH* g = AsGraph(graph);
  return g && g->Video() ? g->Video()->FrameCount() : 0;
}

MCIERROR OpenGraphVideoDevice(UINT id, const std::string& type, const std::string& element, DWORD_PTR flags,
                              DWORD_PTR parameters, std::unique_ptr<MciDEVICE>& out);

namespace {
// Linking the service in gives the media control interface its video
// devices.
[[maybe_unused]] const bool kVideoDriverInstalled = (SetMciVideoDriver(&OpenGraphVideoDevice), true);
}  // namespace
