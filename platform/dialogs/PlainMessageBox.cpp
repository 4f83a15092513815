#include "platform/dialogs/PlainMessageBox.h"

#include <algorithm>
#include <cstdint>

#include "platform/backend/VirtualKeys.h"
#include "platform/dialogs/MessageBoxButtons.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/user/User.h"

namespace {

constexpr const char* kBoxClass = "QzPlainMessageBox";
constexpr int kMargin = 12;
constexpr int kLinePitch = 16;
constexpr int kTextWidth = 440;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;

// What an open box knows: its lines, its buttons and, once given, its
// answer.
struct PlainBOX {
  std::vector<std::string> lines;
  UINT type = 0;
  HWND buttons[3] = {nullptr, nullptr, nullptr};
  std::size_t count = 0;
  std::size_t focus = 0;
  int answer = 0;
  bool answered = false;

  void Answer(int code) {
    if (answered) return;
    answer = code;
    answered = true;
  }
  // The button that has the focus is drawn as the default one.
  void Focus(std::size_t at) {
    focus = at;
    for (std::size_t i = 0; i < count; ++i) {
      SetWindowLongA(buttons[i], GWL_STYLE,
                     static_cast<LONG>((static_cast<DWORD>(GetWindowLongA(buttons[i], GWL_STYLE)) & ~BS_TYPEMASK) |
                                       (i == at ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)));
      InvalidateRect(buttons[i], nullptr, FALSE);
    }
    SetFocus(buttons[at]);
  }
  // The button whose label's letter is the key's, or -1.
  int Letter(WPARAM vk) const {
    const MessageBoxBUTTONS b = MessageBoxButtonsOf(type);
    for (std::size_t i = 0; i < b.count; ++i) {
      const char* mark = b.button[i].label;
      while (*mark && *mark != '_') ++mark;
      if (*mark && static_cast<WPARAM>(mark[1] & ~0x20) == vk) return b.button[i].code;
    }
    return -1;
  }
  // The box's keys; true when the key was one of them.
  bool Key(const MSG& msg) {
    const WPARAM vk = msg.wParam;
    if (msg.message == WM_SYSKEYDOWN && vk == VK_F4) {
      Answer(MessageBoxRefusal(type));
      return true;
    }
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    if (vk == VK_ESCAPE) {
      Answer(MessageBoxRefusal(type));
    } else if (vk == VK_RETURN || vk == VK_SPACE) {
      Answer(GetDlgCtrlID(buttons[focus]));
    } else if (vk == VK_TAB || vk == VK_RIGHT || vk == VK_DOWN || vk == VK_LEFT || vk == VK_UP) {
      const bool back = vk == VK_LEFT || vk == VK_UP || (vk == VK_TAB && GetKeyState(VK_SHIFT) < 0);
      Focus((focus + (back ? count - 1 : 1)) % count);
    } else if (Letter(vk) >= 0) {
      Answer(Letter(vk));
    } else {
      return false;
    }
    return true;
  }
};

PlainBOX* BoxOf(HWND w) { return reinterpret_cast<PlainBOX*>(GetWindowLongPtrA(w, GWLP_USERDATA)); }

LRESULT CALLBACK BoxProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  PlainBOX* box = BoxOf(w);
  switch (msg) {
    case WM_PAINT: {
      // The class's brush paints the face.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (box) {
        RECT client{};
        GetClientRect(w, &client);
        int y = kMargin;
        for (const std::string& line : box->lines) {
          const RECT at{kMargin, y, client.right - kMargin, y + kLinePitch};
          UiTextDraw(dc, at, line.c_str(), static_cast<int>(line.size()), FALSE, FALSE);
          y += kLinePitch;
        }
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_COMMAND:
      if (box && HIWORD(wParam) == BN_CLICKED) box->Answer(LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      if (box) box->Answer(MessageBoxRefusal(box->type));
      return 0;
    default:
      return DefWindowProcA(w, msg, wParam, lParam);
  }
}

bool RegisterBoxClass() {
  WNDCLASSA known{};
  if (GetClassInfoA(nullptr, kBoxClass, &known)) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = BoxProc;
  wc.hCursor = UserStockCursor(IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kBoxClass;
  return RegisterClassA(&wc) != 0;
}

bool IsLead(unsigned char c) { return c >= 0x81; }

}  // namespace

std::vector<std::string> PlainBoxLines(const std::string& text, int width, int (*measure)(const char*, int)) {
  std::vector<std::string> out;
  for (const std::string& whole : qz::DrawTextLines(text, false)) {
    std::size_t from = 0;
    while (true) {
      // The longest run of whole characters from `from` that fits.
      std::size_t end = from, space = std::string::npos;
      while (end < whole.size()) {
        const std::size_t next = end + (IsLead(static_cast<unsigned char>(whole[end])) && end + 1 < whole.size() ? 2 : 1);
        // A line holds one character at least.
        if (end > from && measure(whole.c_str() + from, static_cast<int>(next - from)) > width) break;
        if (whole[end] == ' ') space = end;
        end = next;
      }
      if (end >= whole.size()) {
        out.push_back(whole.substr(from));
        break;
      }
      if (whole[end] == ' ') space = end;
      const std::size_t cut = space != std::string::npos && space > from ? space : end;
      out.push_back(whole.substr(from, cut - from));
      from = cut < whole.size() && whole[cut] == ' ' ? cut + 1 : cut;
    }
  }
  return out;
}

int PlainMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  if (!RegisterBoxClass()) return 0;
  PlainBOX box;
  box.type = type;
  box.lines = PlainBoxLines(text, kTextWidth, &UiTextWidth);
  const MessageBoxBUTTONS buttons = MessageBoxButtonsOf(type);
  box.count = buttons.count;
  // Labels without the mark of their letter.
  std::string labels[3];
  int buttonWidth = kButtonWidth;
  for (std::size_t i = 0; i < buttons.count; ++i) {
    for (const char* c = buttons.button[i].label; *c; ++c)
      if (*c != '_') labels[i] += *c;
    buttonWidth = std::max(buttonWidth, UiTextWidth(labels[i].c_str(), static_cast<int>(labels[i].size())) + 16);
  }
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // The box stands wholly on the screen: of a text too long for it, the
  // first lines that fit over the buttons show, the last of them cut with
  // "...", and then the text's last line (the question the buttons answer).
  RECT frameOnly{0, 0, 0, 0};
  AdjustWindowRectEx(&frameOnly, style, FALSE, WS_EX_DLGMODALFRAME);
  const int roomForLines = screenHeight - (frameOnly.bottom - frameOnly.top) - 3 * kMargin - kButtonHeight;
  const std::size_t fits = static_cast<std::size_t>(std::max(1, roomForLines / kLinePitch));
  if (box.lines.size() > fits && fits >= 2) {
    std::string question = std::move(box.lines.back());
    box.lines.resize(fits - 1);
    std::string& last = box.lines.back();
    auto widthWithMark = [&last] { return UiTextWidth((last + "...").c_str(), static_cast<int>(last.size()) + 3); };
    while (!last.empty() && widthWithMark() > kTextWidth) {
      // Whole characters off its end.
      std::size_t at = 0, start = 0;
      while (at < last.size()) {
        start = at;
        at += IsLead(static_cast<unsigned char>(last[at])) && at + 1 < last.size() ? 2 : 1;
      }
      last.erase(start);
    }
    last += "...";
    box.lines.push_back(std::move(question));
  }
  int textWidth = 0;
  for (const std::string& line : box.lines)
    textWidth = std::max(textWidth, UiTextWidth(line.c_str(), static_cast<int>(line.size())));
  const int row = static_cast<int>(buttons.count) * buttonWidth + (static_cast<int>(buttons.count) - 1) * kButtonGap;
  const int width = std::max({textWidth, row, 160}) + 2 * kMargin;
  const int buttonsTop = kMargin + static_cast<int>(box.lines.size()) * kLinePitch + kMargin;
  const int height = buttonsTop + kButtonHeight + kMargin;

  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
  // Centred over the owner's window, else over the screen, as far as the
  // screen's edges let it.
  RECT over{0, 0, screenWidth, screenHeight};
  HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (top) GetWindowRect(top, &over);
  const int left = std::max(0, std::min((over.left + over.right - outerWidth) / 2, screenWidth - outerWidth));
  const int above = std::max(0, std::min((over.top + over.bottom - outerHeight) / 2, screenHeight - outerHeight));
  HWND w = CreateWindowExA(WS_EX_DLGMODALFRAME, kBoxClass, caption.c_str(), style, left, above, outerWidth,
                           outerHeight, top, nullptr, nullptr, nullptr);
  if (!w) return 0;
  // However the box ends (memory running out on the way among them), its
  // window goes and the owner takes input and the keyboard again.
  struct ENDING {
    HWND box, top;
    BOOL topWasEnabled = FALSE;
    ~ENDING() {
      if (topWasEnabled && IsWindow(top)) EnableWindow(top, TRUE);
      if (IsWindow(box)) DestroyWindow(box);
      if (top && IsWindow(top)) {
        SetActiveWindow(top);
        UserGiveKeyboard(top);
      }
    }
  } ending{w, top};
  SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
  int x = (width - row) / 2;
  for (std::size_t i = 0; i < buttons.count; ++i) {
    box.buttons[i] = CreateWindowExA(0, "BUTTON", labels[i].c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x,
                                     buttonsTop, buttonWidth, kButtonHeight, w,
                                     reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(buttons.button[i].code)),
                                     nullptr, nullptr);
    if (!box.buttons[i]) return 0;
    x += buttonWidth + kButtonGap;
  }
  ending.topWasEnabled = top && IsWindowEnabled(top);
  if (ending.topWasEnabled) EnableWindow(top, FALSE);
  ShowWindow(w, SW_SHOW);
  SetActiveWindow(w);
  UserGiveKeyboard(w);
  box.Focus(MessageBoxDefault(type));
  // The windows under the box stand still while it is open, as they do
  // under a box of GTK: only the box, the paints of the windows it covers
  // and timers of no window are answered; the windows' timers come again
  // after it, and what else comes waits for the box to go, in its order.
  std::vector<MSG> waiting;
  MSG msg{};
  while (!box.answered && IsWindow(w)) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      // The program is ending: the outer loop sees WM_QUIT too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      box.Answer(MessageBoxRefusal(type));
      break;
    }
    const bool ours = msg.hwnd == w || IsChild(w, msg.hwnd);
    if (ours && box.Key(msg)) continue;
    if (ours || msg.message == WM_PAINT || (msg.message == WM_TIMER && !msg.hwnd)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else if (msg.message != WM_TIMER) {
      waiting.push_back(msg);
    }
  }
  for (const MSG& m : waiting) RepostMessage(&m);
  return box.answered ? box.answer : MessageBoxRefusal(type);
}
