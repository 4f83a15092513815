// The video devices of the media control interface ("avivideo",
// "mpegvideo") over the service's filter graphs: the device keeps the
// interface's clock and notices, the graph shows the frames in the window
// of its stock renderer and plays the sound.
#include <cmath>
#include <memory>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/mci/MciDevices.h"
#include "platform/mediagraph/GraphAccess.h"
#include "platform/user/MessageCodes.h"
#include "platform/mediagraph/MediaGraph.h"

namespace {

// Gives the interface with a reference the caller must release, or null when from is null or the
// object doesn't answer iid. T has to be the interface iid names, since the cast from void* checks
// nothing.
template <class T>
T* Query(IUnknown* from, REFIID iid) {
  void* out = nullptr;
  if (!from || FAILED(from->QueryInterface(iid, &out))) return nullptr;
  return static_cast<T*>(out);
}

// Takes the pointer by reference and clears it, so a second call on the same pointer does nothing.
template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

constexpr REFERENCE_TIME kUnitsPerMs = 10000;

// Keeps two clocks in step: the interface's cursor, which answers positions, and the graph, which
// shows and sounds them. StartVoice, HaltVoice and SetSpeed carry changes to the graph;
// ShowRestingFrame moves the graph to the cursor while nothing plays.
class MciVideoDEVICE : public MciDEVICE {
 public:
  // Takes over the caller's reference to the graph without adding one. Ready() must be checked
  // afterwards, because StartVoice, HaltVoice and SetSpeed use control_ or seeking_ untested.
  MciVideoDEVICE(UINT id, const std::string& type, IGraphBuilder* graph) : MciDEVICE(id, type), graph_(graph) {
    control_ = Query<IMediaControl>(graph_, IID_IMediaControl);
    seeking_ = Query<IMediaSeeking>(graph_, IID_IMediaSeeking);
    window_ = Query<IVideoWindow>(graph_, IID_IVideoWindow);
    basic_ = Query<IBasicVideo>(graph_, IID_IBasicVideo);
    LONGLONG duration = 0;
    if (seeking_) seeking_->GetDuration(&duration);
    // Drops the part below a millisecond: 12,345,678 units give 1234 ms. Without seeking the
    // length is 0.
    lengthMs_ = static_cast<DWORD>(duration / kUnitsPerMs);
    fps_ = GraphFramesPerSecond(graph_);
    // Goes through HaltVoice, so the end of a play leaves the graph paused, not stopped.
    Cursor().SetEndHook([this] { HaltVoice(); });
  }
  // Also runs for a device that was never Ready, hence the test of control_.
  ~MciVideoDEVICE() override {
    if (control_) control_->Stop();
    SafeRelease(control_);
    SafeRelease(seeking_);
    SafeRelease(window_);
    SafeRelease(basic_);
    SafeRelease(graph_);
  }
  // The window and basic video interfaces may be missing; the commands that need them test for
  // that themselves.
  bool Ready() const { return control_ && seeking_; }

  DWORD LengthMs() const override { return lengthMs_; }
  void StartVoice(DWORD from, DWORD to) override {
    // kUnitsPerMs is 64 bits wide, which widens the products: ten minutes, 600,000 ms, make
    // 6,000,000,000 units, too many for a DWORD.
    LONGLONG cur = from * kUnitsPerMs, stop = to * kUnitsPerMs;
    seeking_->SetPositions(&cur, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    if (window_) window_->put_Visible(OATRUE);
    control_->Run();
  }
  void HaltVoice() override { control_->Pause(); }
  // Frames are refused without a frame rate, because ToMs divides by fps_.
  bool AcceptsTimeFormat(DWORD format) const override {
    return format == MCI_FORMAT_MILLISECONDS || (format == MCI_FORMAT_FRAMES && fps_ > 0);
  }
  // Rounds to the nearest millisecond: at 15 frames per second, frame 1 starts at 66.67 ms and
  // gives 67.
  DWORD ToMs(DWORD value) const override {
    if (timeFormat != MCI_FORMAT_FRAMES) return value;
    return static_cast<DWORD>(std::llround(value * 1000.0 / fps_));
  }
  // Rounds down to the frame showing at that time: at 25 frames per second, 40 to 79 ms all give
  // frame 1. The small addend keeps a product that floating point leaves just under a whole number
  // from losing a frame.
  DWORD FromMs(DWORD ms) const override {
    if (timeFormat != MCI_FORMAT_FRAMES) return ms;
    return static_cast<DWORD>(std::floor(ms * fps_ / 1000.0 + 1e-6));
  }
  // 1000 is normal speed, 500 half. Zero is refused even in a test, which otherwise changes
  // nothing.
  bool SetSpeed(DWORD perMille, bool test) override {
    if (perMille == 0) return false;
    if (!test) {
      seeking_->SetRate(perMille / 1000.0);
      // The cursor needs the same rate as the graph, or reported positions drift away from the
      // picture.
      Cursor().SetRate(perMille / 1000.0);
    }
    return true;
  }
  MCIERROR Command(UINT message, DWORD_PTR flags, DWORD_PTR parameters) override;

 private:
  // Shows the frame at the interface's position while not playing.
  void ShowRestingFrame() {
    // A running graph advances by itself; pausing and seeking it here would break the play.
    if (Cursor().IsPlaying()) return;
    LONGLONG at = static_cast<LONGLONG>(Cursor().Position()) * kUnitsPerMs;
    control_->Pause();
    // Only the current position moves; the null stop goes with the flag that leaves the stop
    // position alone.
    seeking_->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }

  IGraphBuilder* graph_;
  IMediaControl* control_ = nullptr;
  IMediaSeeking* seeking_ = nullptr;
  IVideoWindow* window_ = nullptr;
  IBasicVideo* basic_ = nullptr;
  // Also the highest position MCI_CUE accepts.
  DWORD lengthMs_ = 0;
  double fps_ = 0;
};

MCIERROR MciVideoDEVICE::Command(UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  const bool test = (flags & MCI_TEST) != 0;
  switch (message) {
    case MCI_WINDOW: {
      if (!window_) return MCIERR_UNSUPPORTED_FUNCTION;
      if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
      if (test) return 0;
      auto* p = reinterpret_cast<MCI_DGV_WINDOW_PARMSA*>(parameters);
      if (flags & MCI_DGV_WINDOW_HWND) window_->put_Owner(reinterpret_cast<OAHWND>(p->hWnd));
      if (flags & MCI_DGV_WINDOW_STATE) window_->put_WindowState(static_cast<LONG>(p->nCmdShow));
      if (flags & MCI_DGV_WINDOW_TEXT) {
        std::u16string text;
        // Each byte becomes one character of the same value; without the unsigned cast, bytes from
        // 0x80 up could be sign-extended. A null text sets an empty caption.
        for (const char* c = p->lpstrText ? p->lpstrText : ""; *c; ++c) text.push_back(static_cast<unsigned char>(*c));
        window_->put_Caption(text.c_str());
      }
      return 0;
    }
    case MCI_PUT: {
      if (!window_) return MCIERR_UNSUPPORTED_FUNCTION;
      if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
      // Without both a destination and a rectangle, the command succeeds and moves nothing.
      if (test || !(flags & MCI_DGV_PUT_DESTINATION) || !(flags & MCI_DGV_RECT)) return 0;
      const RECT& rc = reinterpret_cast<MCI_DGV_RECT_PARMS*>(parameters)->rc;  // {left, top, width, height}
      window_->put_Left(rc.left);
      window_->put_Top(rc.top);
      window_->put_Width(rc.right);
      window_->put_Height(rc.bottom);
      return 0;
    }
    case MCI_WHERE: {
      if (!window_ || !basic_) return MCIERR_UNSUPPORTED_FUNCTION;
      if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
      if (test) return 0;
      RECT& rc = reinterpret_cast<MCI_DGV_RECT_PARMS*>(parameters)->rc;
      LONG a = 0, b = 0, c = 0, d = 0;
      if (flags & MCI_DGV_WHERE_SOURCE) {
        basic_->get_VideoWidth(&c);
        basic_->get_VideoHeight(&d);
      } else {
        window_->get_Left(&a);
        window_->get_Top(&b);
        window_->get_Width(&c);
        window_->get_Height(&d);
      }
      // Answers sizes in place of the right and bottom edges: a 320 x 240 source gives {0, 0, 320,
      // 240}.
      rc = RECT{a, b, c, d};
      return 0;
    }
    case MCI_UPDATE: {
      if (!window_) return MCIERR_UNSUPPORTED_FUNCTION;
      if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
      if (!(flags & MCI_DGV_UPDATE_HDC)) return MCIERR_MISSING_PARAMETER;
      if (test) return 0;
      auto* p = reinterpret_cast<MCI_DGV_UPDATE_PARMS*>(parameters);
      RECT into = p->rc;
      if (!(flags & MCI_DGV_RECT)) {
        LONG w = 0, h = 0;
        window_->get_Width(&w);
        window_->get_Height(&h);
        into = RECT{0, 0, w, h};
      }
      // Must come before the drawing, so that a resting graph's current frame is the one at the
      // cursor.
      ShowRestingFrame();
      DrawGraphFrame(graph_, p->hDC, into);
      return 0;
    }
    case MCI_CUE: {
      if (test) return 0;
      if ((flags & MCI_TO) && parameters) {
        // The target comes in the device's time format: frame 3 at 25 frames per second becomes
        // 120 ms. A target equal to the length still passes.
        const DWORD to = ToMs(reinterpret_cast<MCI_DGV_CUE_PARMS*>(parameters)->dwTo);
        if (to > lengthMs_) return MCIERR_OUTOFRANGE;
        HaltVoice();
        // Has to precede ShowRestingFrame, which reads the cursor. Without MCI_TO the cue shows
        // the present position.
        Cursor().SetPosition(to);
      }
      ShowRestingFrame();
      return 0;
    }
    case MCI_STATUS: {
      auto* p = reinterpret_cast<MCI_STATUS_PARMS*>(parameters);
      if (p->dwItem != MCI_DGV_STATUS_HWND) return MCIERR_UNSUPPORTED_FUNCTION;
      // Asked for on each call, since the window has no handle until it gets an owner.
      if (!test) p->dwReturn = reinterpret_cast<DWORD_PTR>(GraphVideoWindowHandle(graph_));
      return 0;
    }
    default: return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

}  // namespace

// Sets out only on success; on failure the graph has already been released.
MCIERROR OpenGraphVideoDevice(UINT id, const std::string& type, const std::string& element, DWORD_PTR flags,
                              DWORD_PTR parameters, std::unique_ptr<MciDEVICE>& out) {
  void* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, &object)))
    return MCIERR_CANNOT_LOAD_DRIVER;
  auto* graph = static_cast<IGraphBuilder*>(object);
  std::u16string wide;
  for (char c : element) wide.push_back(static_cast<unsigned char>(c));
  const HRESULT hr = graph->RenderFile(wide.c_str(), nullptr);
  // A partial render is a success code, so a file with some unrendered streams still opens.
  if (FAILED(hr)) {
    graph->Release();
    return hr == HRESULT_FILE_NOT_FOUND ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE;
  }
  // From here the device owns the graph, so the early return below releases it through the
  // destructor.
  auto device = std::make_unique<MciVideoDEVICE>(id, type, graph);
  if (!device->Ready()) return MCIERR_INVALID_FILE;
  // The window belongs to the parent given with the open; it stays hidden
  // until a play.
  auto* p = reinterpret_cast<MCI_DGV_OPEN_PARMSA*>(parameters);
  IVideoWindow* window = Query<IVideoWindow>(graph, IID_IVideoWindow);
  if (window) {
    // p is read only under a flag that announces its field, so an open without these flags never
    // touches parameters.
    window->put_WindowStyle((flags & MCI_DGV_OPEN_WS) ? static_cast<LONG>(p->dwStyle) : static_cast<LONG>(WS_CHILD));
    window->put_Left(0);
    window->put_Top(0);
    if (flags & MCI_DGV_OPEN_PARENT) window->put_Owner(reinterpret_cast<OAHWND>(p->hWndParent));
    window->Release();
  }
  out = std::move(device);
  return 0;
}
