/*
 * Runs a modal dialog from its template to a result code. DoModal reads the layout, makes the
 * window and its controls, disables the owner, and then either plays in the responder's answer or
 * pumps messages. Both ways finish through EndDialog, which only stores the result and raises a
 * flag; the window is destroyed at the end of DoModal. Text moves between controls and strings
 * through UpdateData, whose CDataExchange tells DDX_Text the direction.
 */
#include "platform/mfc/Dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dialogs/DialogResponder.h"
#include "platform/kernel/ResourceLibrary.h"
#include "platform/lexica/DialogTemplate.h"
#include "platform/mfc/WinApp.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

constexpr MessageRow kDialogRows[] = {
    OnMessage<WM_CLOSE, &CDialog::OnClose>(),
};
// Chained to CWnd's table, so a message without a row here can still be answered there.
const MessageTable CDialog::kMessages{&CWnd::kMessages, kDialogRows, std::size(kDialogRows)};

namespace {

// Shared by every dialog and asked only when the dialog resource cannot be read. While it is null,
// such a dialog opens with the default size.
CDialog::TemplateReader g_templateReader = nullptr;

// A dialog of an unknown template gets this size.
constexpr SIZE kDefaultDialogSize{320, 200};

// The dialog resource of a template, parsed; false when it is missing or
// damaged.
bool ReadTemplate(HINSTANCE resources, LPCSTR name, DialogTemplate& out) {
  if (!resources || !name) return false;
  HRSRC r = FindResourceA(resources, name, RT_DIALOG);
  if (!r) return false;
  return qz::ParseDialogTemplate(LockResource(LoadResource(resources, r)), SizeofResource(resources, r), out, nullptr);
}

// The control class and style of a template item kind.
bool ControlOf(const std::string& kind, LPCSTR& cls, DWORD& style) {
  static const struct {
    const char* kind;
    const char* cls;
    DWORD style;
  } kKinds[] = {
      {"LTEXT", "STATIC", SS_LEFT},
      {"CTEXT", "STATIC", SS_CENTER},
      {"RTEXT", "STATIC", SS_RIGHT},
      {"ICON", "STATIC", SS_ICON},
      {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP},
      {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"CHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP},
      {"GROUPBOX", "BUTTON", BS_GROUPBOX},
      {"EDITTEXT", "EDIT", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
      {"PASSWORDTEXT", "EDIT", WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP},
  };
  for (const auto& k : kKinds) {
    if (kind == k.kind) {
      cls = k.cls;
      style = k.style;
      return true;
    }
  }
  // DoModal skips an item of an unlisted kind and still makes the others.
  return false;
}

// The visible, enabled edit boxes of a dialog in creation order.
std::vector<HWND> EditBoxes(HWND dialog) {
  std::vector<HWND> out;
  ::EnumChildWindows(
      dialog,
      [](HWND c, LPARAM list) -> BOOL {
        char cls[16];
        ::GetClassNameA(c, cls, sizeof cls);
        // The dialog itself is not shown when the responder answers.
        bool shown = (static_cast<DWORD>(::GetWindowLongA(c, GWL_STYLE)) & WS_VISIBLE) != 0;
        // Hidden and disabled boxes are left out, so they use up no part of the responder's text.
        if (std::string(cls) == "EDIT" && shown && ::IsWindowEnabled(c)) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(c);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// The controls that take the focus by Tab, in creation order.
std::vector<HWND> TabStops(HWND dialog) {
  std::vector<HWND> out;
  ::EnumChildWindows(
      dialog,
      [](HWND c, LPARAM list) -> BOOL {
        DWORD style = static_cast<DWORD>(::GetWindowLongA(c, GWL_STYLE));
        // Tests the style bits because DoModal asks before the dialog is shown, when
        // IsWindowVisible would be false for every child.
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(c);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  if (!dx || !dx->m_pDlgWnd) return;
  HWND dialog = dx->m_pDlgWnd->m_hWnd;
  if (dx->m_bSaveAndValidate) {
    HWND c = ::GetDlgItem(dialog, id);
    int n = c ? ::GetWindowTextLengthA(c) : 0;
    // One char more than the length, for the NUL that GetWindowTextA writes: "Hello" has n = 5 and
    // needs 6. A missing control gives n = 0 and so an empty value.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    if (c) ::GetWindowTextA(c, text.data(), n + 1);
    value = CString(text.c_str());
  } else {
    ::SetDlgItemTextA(dialog, id, value);
  }
}

void CDialog::SetTemplateReader(TemplateReader reader) { g_templateReader = reader; }

// Returns the length without the NUL. A missing control empties text and returns 0.
int CDialog::GetDlgItemText(int id, CString& text) const {
  HWND c = ::GetDlgItem(m_hWnd, id);
  int n = c ? ::GetWindowTextLengthA(c) : 0;
  std::string buffer(static_cast<std::size_t>(n) + 1, '\0');
  if (c) ::GetWindowTextA(c, buffer.data(), n + 1);
  text = CString(buffer.c_str());
  return n;
}

// The number travels inside the name pointer; DoModal gets it back with IS_INTRESOURCE.
CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId), m_lpszTemplateName(MAKEINTRESOURCEA(templateId)), m_pParentWnd(parent) {}

// Only the pointer is kept, so the name must stay valid until DoModal has run.
CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// Fills the controls from the members through DoDataExchange. Returning TRUE lets DoModal set the
// focus; an override that sets it itself returns FALSE.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  DoDataExchange(&dx);
  return TRUE;
}

// Saves the controls into the members before ending, so the caller of DoModal can read them after
// the window is gone. An override that does not reach EndDialog keeps the dialog open.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

// Saves nothing, so the members keep the values they had.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() { OnCancel(); }

// The window and its controls still exist on return, since DoModal only tests the flag before
// taking its next message. It may be called from OnInitDialog, in which case no message is pumped
// and no responder is asked.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_endModal = true;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  // CWnd goes first: a command it answers does not reach the OnOK and OnCancel defaults below.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (id == IDOK) {
    OnOK();
    return TRUE;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

// TRUE means the key is used up and DoModal does not dispatch it, so the focused control does not
// see Esc, Enter or Tab.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    if (msg->wParam == VK_ESCAPE) {
      OnCancel();
      return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
      OnOK();
      return TRUE;
    }
    if (msg->wParam == VK_TAB) {
      std::vector<HWND> stops = TabStops(m_hWnd);
      if (!stops.empty()) {
        bool back = ::GetKeyState(VK_SHIFT) < 0;
        auto it = std::find(stops.begin(), stops.end(), ::GetFocus());
        std::size_t at = it == stops.end() ? 0 : static_cast<std::size_t>(it - stops.begin());
        // Wraps at both ends. With 3 stops, Tab from 2 gives (2 + 1) % 3 = 0 and Shift+Tab from 0
        // gives (0 + 3 - 1) % 3 = 2; adding the size first keeps the unsigned value from passing
        // below zero. A focus outside the list starts at the first stop.
        std::size_t next = it == stops.end() ? 0 : (back ? (at + stops.size() - 1) : (at + 1)) % stops.size();
        ::SetFocus(stops[next]);
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Returns the code given to EndDialog, or -1 when the template reader refuses the template or the
// window cannot be made.
INT_PTR CDialog::DoModal() {
  const DialogsROOM room;
  CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  HWND owner = parent ? parent->m_hWnd : ::GetActiveWindow();
  // Raised to the top-level window, so that disabling it blocks the whole window and not just a
  // child of it.
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);

  SIZE size = kDefaultDialogSize;
  CString caption;
  HINSTANCE resources = AfxGetResourceHandle();
  DialogTemplate layout;
  bool haveLayout = ReadTemplate(resources, m_lpszTemplateName, layout);
  if (haveLayout) {
    size.cx = qz::DialogUnitsToPixelsX(layout.cx);
    size.cy = qz::DialogUnitsToPixelsY(layout.cy);
    caption = CString(layout.caption.c_str());
  } else if (g_templateReader && !g_templateReader(resources, m_lpszTemplateName, size, caption)) {
    return -1;
  }
  // The template size is that of the client area. AdjustWindowRectEx moves all four edges
  // outwards, so the outer size is a difference: a left of -3 and a right of 323 would give 326.
  RECT frame{0, 0, size.cx, size.cy};
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  LPCSTR cls = AfxRegisterWndClass(0, UserStockCursor(IDC_ARROW),
                                   reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(15 + 1)));
  // Reset for each run, or a second DoModal on the same object would end at once. It comes before
  // CreateEx so that an EndDialog made during creation is not lost.
  m_endModal = false;
  m_nModalResult = -1;
  if (!CreateEx(WS_EX_DLGMODALFRAME, cls, caption, style, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                owner, nullptr)) {
    return -1;
  }
  if (haveLayout) {
    // Template order becomes creation order, which decides both the Tab order and which edit box
    // gets which part of the responder's text.
    for (const DialogItemTemplate& item : layout.items) {
      LPCSTR controlClass = nullptr;
      DWORD controlStyle = 0;
      if (!ControlOf(item.kind, controlClass, controlStyle)) continue;
      ::CreateWindowExA(0, controlClass, item.text.c_str(), WS_CHILD | WS_VISIBLE | controlStyle,
                        qz::DialogUnitsToPixelsX(item.x), qz::DialogUnitsToPixelsY(item.y),
                        qz::DialogUnitsToPixelsX(item.cx), qz::DialogUnitsToPixelsY(item.cy), m_hWnd,
                        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(static_cast<WORD>(item.id))),
                        AfxGetInstanceHandle(), nullptr);
    }
  }
  CenterWindow();
  // Remembered so that an owner that was already disabled, say by another modal dialog, stays
  // disabled afterwards.
  BOOL ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
  SendMessage(WM_INITDIALOG, 0, 0);
  // Runs after the controls exist, so that it can fill them.
  BOOL focusDefault = OnInitDialog();

  // The dialog is drawn by the window layer: it needs no GTK, and shows
  // also while GTK has no room in memory.
  bool person = DialogsShowWindows();
  if (!person && !m_endModal) {
    DialogQuestion q;
    q.kind = DialogKind::Dialog;
    q.caption = static_cast<LPCSTR>(caption);
    q.dialogId = IS_INTRESOURCE(m_lpszTemplateName)
                     ? static_cast<int>(reinterpret_cast<std::uintptr_t>(m_lpszTemplateName))
                     : -1;
    DialogAnswer a = DialogResponderAnswer(q);
    m_responderText = CString(a.text.c_str());
    if (!a.text.empty()) {
      std::size_t start = 0;
      // For "ann|secret" the first box gets "ann" and start becomes 4; the second gets "secret"
      // and start becomes 11, past the size of 10, so a third box keeps its text. After "ann|"
      // start equals the size, and the second box is set to empty.
      for (HWND edit : EditBoxes(m_hWnd)) {
        if (start > a.text.size()) break;
        std::size_t bar = a.text.find('|', start);
        std::string part = a.text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        ::SetWindowTextA(edit, part.c_str());
        start = bar == std::string::npos ? a.text.size() + 1 : bar + 1;
      }
    }
    // Goes through the virtual handlers, so an override and DoDataExchange act as they would for a
    // person. Other codes end the dialog directly.
    if (a.code == IDOK) {
      OnOK();
    } else if (a.code == IDCANCEL) {
      OnCancel();
    } else {
      EndDialog(a.code);
    }
    // A dialog whose OnOK refused the answer is cancelled.
    if (!m_endModal) OnCancel();
  } else {
    if (focusDefault) {
      std::vector<HWND> stops = TabStops(m_hWnd);
      ::SetFocus(stops.empty() ? m_hWnd : stops.front());
    }
    ShowWindow(SW_SHOW);
    MSG msg{};
    // Also stops if m_hWnd becomes null without EndDialog; the result then stays -1.
    while (!m_endModal && m_hWnd) {
      // The null window takes messages for all windows of the thread, so the others keep painting
      // while the dialog is up.
      if (!::GetMessageA(&msg, nullptr, 0, 0)) {
        // The program is ending: let the outer loop see WM_QUIT too.
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        if (!m_endModal) EndDialog(IDCANCEL);
        break;
      }
      // The application sees each message first, then the dialog; it is dispatched only when both
      // decline it.
      if (!AfxGetApp() || !AfxGetApp()->PreTranslateMessage(&msg)) {
        if (!PreTranslateMessage(&msg)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageA(&msg);
        }
      }
    }
  }
  // Must come before DestroyWindow: with the owner still disabled, the system would activate some
  // other window when the dialog goes.
  if (ownerWasEnabled && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (m_hWnd) DestroyWindow();
  if (owner && ::IsWindow(owner)) ::SetActiveWindow(owner);
  return m_nModalResult;
}
