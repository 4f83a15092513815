/*
 * Forwards typed calls to an ActiveX control by dispatch id and lets an owner paint the control's
 * window itself. The getters and setters go through a few private helpers, which fix the variant
 * type and the kind of access and end in InvokeHelper; methods with arguments or a result call
 * InvokeHelper directly. Create has to make the control before these calls have something to
 * reach. Painting is a separate path: ShowPlaceholder stores a callback, and WindowProc consults
 * it for each erase and paint message.
 */
#include "media/flash/ShockwaveFlash.h"

IMPLEMENT_DYNCREATE(CShockwaveFlash, CWnd)

namespace {
// Dispatch ids of the control's properties and methods.
enum : DISPID {
  // The negative id is the stock one OLE defines for the ready state; the positive ids belong to
  // the control's own interface.
  kReadyState = -525,
  kMovie = 0x66,
  kQuality = 0x69,
  kLoop = 0x6A,
  kFrameNum = 0x6B,
  kSetZoomRect = 0x6D,
  kPlay = 0x70,
  kStop = 0x71,
  kBack = 0x72,
  kForward = 0x73,
  kRewind = 0x74,
  kZoom = 0x76,
  kPan = 0x77,
  kScaleMode = 0x78,
  kAlignMode = 0x79,
  kBackgroundColor = 0x7B,
  kTotalFrames = 0x7C,
  kPlaying = 0x7D,
  kStopPlay = 0x7E,
  kGotoFrame = 0x7F,
  kCurrentFrame = 0x80,
  kIsPlaying = 0x81,
  kPercentLoaded = 0x82,
  kFrameLoaded = 0x83,
  kFlashVersion = 0x84,
  kWMode = 0x85,
  kSAlign = 0x86,
  kMenu = 0x87,
  kBase = 0x88,
  kScale = 0x89,
  kDeviceFont = 0x8A,
  kEmbedMovie = 0x8B,
  kBGColor = 0x8C,
  kQuality2 = 0x8D,
};
}  // namespace

CShockwaveFlash::~CShockwaveFlash() = default;

// The static is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const CLSID& CShockwaveFlash::GetClsid() {
  static const CLSID clsid = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
  return clsid;
}

// The class name and the context are ignored, since the class id alone decides what is created.
BOOL CShockwaveFlash::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, LPVOID) {
  return CreateControl(GetClsid(), windowName, style, rect, parent, id);
}

// The value starts at 0, so a call that writes no result is answered with 0. VT_I4 tells
// InvokeHelper what the untyped result pointer points to, so the two must change together.
long CShockwaveFlash::GetLong(DISPID id) {
  long value = 0;
  InvokeHelper(id, DISPATCH_PROPERTYGET, VT_I4, &value, nullptr);
  return value;
}
// The argument travels through a variable argument list, where the compiler checks nothing: the
// VTS list must match the arguments in number, type and order. VT_EMPTY with a null pointer means
// no result is wanted.
void CShockwaveFlash::PutLong(DISPID id, long value) {
  InvokeHelper(id, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, VTS_PARAMS(VTS_I4), value);
}
// InvokeHelper stores a VT_BOOL result as a BOOL, not as the 16-bit VARIANT_BOOL, hence the type
// of the local.
BOOL CShockwaveFlash::GetBool(DISPID id) {
  BOOL value = FALSE;
  InvokeHelper(id, DISPATCH_PROPERTYGET, VT_BOOL, &value, nullptr);
  return value;
}
void CShockwaveFlash::PutBool(DISPID id, BOOL value) {
  InvokeHelper(id, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, VTS_PARAMS(VTS_BOOL), value);
}
CString CShockwaveFlash::GetText(DISPID id) {
  CString value;
  InvokeHelper(id, DISPATCH_PROPERTYGET, VT_BSTR, &value, nullptr);
  return value;
}
void CShockwaveFlash::PutText(DISPID id, LPCSTR value) {
  InvokeHelper(id, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, VTS_PARAMS(VTS_BSTR), value);
}
// Serves only methods that take no arguments and whose result, if there is one, is not needed.
void CShockwaveFlash::Method(DISPID id) { InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_NONE); }

long CShockwaveFlash::GetReadyState() { return GetLong(kReadyState); }
long CShockwaveFlash::GetTotalFrames() { return GetLong(kTotalFrames); }
BOOL CShockwaveFlash::GetPlaying() { return GetBool(kPlaying); }
void CShockwaveFlash::SetPlaying(BOOL value) { PutBool(kPlaying, value); }
long CShockwaveFlash::GetQuality() { return GetLong(kQuality); }
void CShockwaveFlash::SetQuality(long value) { PutLong(kQuality, value); }
long CShockwaveFlash::GetScaleMode() { return GetLong(kScaleMode); }
void CShockwaveFlash::SetScaleMode(long value) { PutLong(kScaleMode, value); }
long CShockwaveFlash::GetAlignMode() { return GetLong(kAlignMode); }
void CShockwaveFlash::SetAlignMode(long value) { PutLong(kAlignMode, value); }
long CShockwaveFlash::GetBackgroundColor() { return GetLong(kBackgroundColor); }
void CShockwaveFlash::SetBackgroundColor(long value) { PutLong(kBackgroundColor, value); }
BOOL CShockwaveFlash::GetLoop() { return GetBool(kLoop); }
void CShockwaveFlash::SetLoop(BOOL value) { PutBool(kLoop, value); }
CString CShockwaveFlash::GetMovie() { return GetText(kMovie); }
void CShockwaveFlash::SetMovie(LPCSTR value) { PutText(kMovie, value); }
long CShockwaveFlash::GetFrameNum() { return GetLong(kFrameNum); }
void CShockwaveFlash::SetFrameNum(long value) { PutLong(kFrameNum, value); }
void CShockwaveFlash::SetZoomRect(long left, long top, long right, long bottom) {
  InvokeHelper(kSetZoomRect, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_PARAMS(VTS_I4 VTS_I4 VTS_I4 VTS_I4), left, top,
               right, bottom);
}
void CShockwaveFlash::Zoom(long factor) {
  InvokeHelper(kZoom, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_PARAMS(VTS_I4), factor);
}
void CShockwaveFlash::Pan(long x, long y, long mode) {
  InvokeHelper(kPan, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_PARAMS(VTS_I4 VTS_I4 VTS_I4), x, y, mode);
}
void CShockwaveFlash::Play() { Method(kPlay); }
void CShockwaveFlash::Stop() { Method(kStop); }
void CShockwaveFlash::Back() { Method(kBack); }
void CShockwaveFlash::Forward() { Method(kForward); }
void CShockwaveFlash::Rewind() { Method(kRewind); }
void CShockwaveFlash::StopPlay() { Method(kStopPlay); }
void CShockwaveFlash::GotoFrame(long frame) {
  InvokeHelper(kGotoFrame, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_PARAMS(VTS_I4), frame);
}
// A method, not a property, so GetLong would ask with the wrong dispatch flag, and Method would
// drop the result.
long CShockwaveFlash::CurrentFrame() {
  long value = 0;
  InvokeHelper(kCurrentFrame, DISPATCH_METHOD, VT_I4, &value, VTS_NONE);
  return value;
}
// Asks the control through a method with its own id, whereas GetPlaying reads the property that
// SetPlaying writes.
BOOL CShockwaveFlash::IsPlaying() {
  BOOL value = FALSE;
  InvokeHelper(kIsPlaying, DISPATCH_METHOD, VT_BOOL, &value, VTS_NONE);
  return value;
}
long CShockwaveFlash::PercentLoaded() {
  long value = 0;
  InvokeHelper(kPercentLoaded, DISPATCH_METHOD, VT_I4, &value, VTS_NONE);
  return value;
}
BOOL CShockwaveFlash::FrameLoaded(long frame) {
  BOOL value = FALSE;
  InvokeHelper(kFrameLoaded, DISPATCH_METHOD, VT_BOOL, &value, VTS_PARAMS(VTS_I4), frame);
  return value;
}
long CShockwaveFlash::FlashVersion() {
  long value = 0;
  InvokeHelper(kFlashVersion, DISPATCH_METHOD, VT_I4, &value, VTS_NONE);
  return value;
}
CString CShockwaveFlash::GetWMode() { return GetText(kWMode); }
void CShockwaveFlash::SetWMode(LPCSTR value) { PutText(kWMode, value); }
CString CShockwaveFlash::GetSAlign() { return GetText(kSAlign); }
void CShockwaveFlash::SetSAlign(LPCSTR value) { PutText(kSAlign, value); }
BOOL CShockwaveFlash::GetMenu() { return GetBool(kMenu); }
void CShockwaveFlash::SetMenu(BOOL value) { PutBool(kMenu, value); }
CString CShockwaveFlash::GetBase() { return GetText(kBase); }
void CShockwaveFlash::SetBase(LPCSTR value) { PutText(kBase, value); }
// A text property with its own id, distinct from the numeric scale mode; alignment, background
// colour and quality likewise have a numeric and a text property each.
CString CShockwaveFlash::GetScale() { return GetText(kScale); }
void CShockwaveFlash::SetScale(LPCSTR value) { PutText(kScale, value); }
BOOL CShockwaveFlash::GetDeviceFont() { return GetBool(kDeviceFont); }
void CShockwaveFlash::SetDeviceFont(BOOL value) { PutBool(kDeviceFont, value); }
BOOL CShockwaveFlash::GetEmbedMovie() { return GetBool(kEmbedMovie); }
void CShockwaveFlash::SetEmbedMovie(BOOL value) { PutBool(kEmbedMovie, value); }
CString CShockwaveFlash::GetBGColor() { return GetText(kBGColor); }
void CShockwaveFlash::SetBGColor(LPCSTR value) { PutText(kBGColor, value); }
CString CShockwaveFlash::GetQuality2() { return GetText(kQuality2); }
void CShockwaveFlash::SetQuality2(LPCSTR value) { PutText(kQuality2, value); }

// The callback and its user pointer are stored before the window is checked, so a call made before
// Create still takes effect at the first paint. The pointer is only kept, not owned: it must stay
// valid until another call replaces it.
void CShockwaveFlash::ShowPlaceholder(PlaceholderPAINT paint, void* user) {
  m_pPaint = paint;
  m_pPaintUser = user;
  if (!m_hWnd) return;
  // SW_SHOWNA shows the window without activating it, so the active window keeps its place.
  ShowWindow(paint ? SW_SHOWNA : SW_HIDE);
  // A window that is already visible gets no paint message from being shown again, so a changed
  // callback needs this to appear.
  if (paint) Invalidate(FALSE);
}

LRESULT CShockwaveFlash::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A nonzero answer says the background is done, which avoids flicker but leaves the callback to
  // cover the whole client area.
  if (m_pPaint && message == WM_ERASEBKGND) return 1;
  if (m_pPaint && message == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT client{};
    GetClientRect(&client);
    // The callback gets the full client rectangle, not just the part in need of repainting;
    // BeginPaint's clipping limits what reaches the screen.
    if (dc) m_pPaint(dc, client, m_pPaintUser);
    EndPaint(m_hWnd, &ps);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
