// INPUT: the dialog with up to ten rows of prompt and edit box.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/mfc/Dialog.h"
#include "platform/user/User.h"
#include "player/ScriptHost.h"
#include "script/ScriptValue.h"

namespace {

// The length test comes first so that p + n - 4 can't point before the string. A prompt of just
// "****" also counts as masked and is then shown as empty text.
bool IsMaskedPrompt(const char* p) {
  std::size_t n = std::strlen(p);
  return n > 3 && std::strcmp(p + n - 4, "****") == 0;
}

class PgmInputDLG : public CDialog {
 public:
  // The three arrays are borrowed, so they must outlive the dialog. The count is clamped to
  // 0..kMaxInputRows, and m_nCount must stay declared before m_pMasked because the clamped value
  // sizes the flag array.
  PgmInputDLG(char** prompts, char** defaults, char** results, int count)
      : CDialog(static_cast<UINT>(kInputDialogTemplate)),
        m_pPrompts(prompts),
        m_pDefaults(defaults),
        m_pResults(results),
        m_nCount(count < 0 ? 0 : count > kMaxInputRows ? kMaxInputRows : count),
        m_pMasked(new unsigned char[static_cast<std::size_t>(m_nCount) + 1]()) {}
  ~PgmInputDLG() override { delete[] m_pMasked; }
  PgmInputDLG(const PgmInputDLG&) = delete;
  PgmInputDLG& operator=(const PgmInputDLG&) = delete;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  // Gives the control's rectangle in client pixels, or an all-zero one when the dialog has no such
  // control.
  RECT ClientRectOf(int id) const {
    RECT r{0, 0, 0, 0};
    HWND item = ::GetDlgItem(m_hWnd, id);
    if (!item) return r;
    ::GetWindowRect(item, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ::ScreenToClient(m_hWnd, &a);
    ::ScreenToClient(m_hWnd, &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
  void Hide(int id) {
    if (HWND item = ::GetDlgItem(m_hWnd, id)) {
      ::EnableWindow(item, FALSE);
      ::ShowWindow(item, SW_HIDE);
    }
  }
  void Place(int id, const RECT& r, const char* text) {
    if (HWND item = ::GetDlgItem(m_hWnd, id)) {
      ::MoveWindow(item, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
      ::SetWindowTextA(item, text);
    }
  }

  char** m_pPrompts;
  char** m_pDefaults;
  char** m_pResults;
  int m_nCount;
  unsigned char* m_pMasked;
};

// Measures the template's first row, lays out all rows from it, then moves or hides the controls
// and fits the window's height to the result.
BOOL PgmInputDLG::OnInitDialog() {
  // The first row must be measured before the loop below, which moves these same controls.
  RECT prompt = ClientRectOf(InputPromptId(0));
  RECT edit = ClientRectOf(InputEditId(0));
  InputRowPATTERN pattern;
  pattern.promptLeft = prompt.left;
  pattern.promptRight = prompt.right;
  pattern.promptHeight = prompt.bottom - prompt.top;
  pattern.editLeft = edit.left;
  pattern.editRight = edit.right;
  pattern.editHeight = edit.bottom - edit.top;
  pattern.gap = edit.top - prompt.bottom;
  // Each button as the dialog placed it from its font.
  for (int id : {IDOK, IDCANCEL}) pattern.buttonsBottom = std::max(pattern.buttonsBottom, ClientRectOf(id).bottom);
  // The layout stops at the same row limit as m_nCount, so it holds one row for every index below
  // m_nCount.
  InputLAYOUT layout = LayoutInputRows(pattern, m_pPrompts, m_nCount);
  for (int i = 0; i < kMaxInputRows; ++i) {
    if (i >= m_nCount) {
      Hide(InputPromptId(i));
      Hide(InputEditId(i));
      Hide(InputMaskedEditId(i));
      continue;
    }
    const InputROW& row = layout.rows[static_cast<std::size_t>(i)];
    // Remembered so that DoDataExchange reads the edit box that was shown and not its hidden twin.
    m_pMasked[i] = row.masked ? 1 : 0;
    if (row.hasPrompt)
      Place(InputPromptId(i), row.prompt, row.shown.c_str());
    else
      Hide(InputPromptId(i));
    int used = row.masked ? InputMaskedEditId(i) : InputEditId(i);
    Hide(row.masked ? InputEditId(i) : InputMaskedEditId(i));
    Place(used, row.edit, m_pDefaults && m_pDefaults[i] ? m_pDefaults[i] : "");
  }
  RECT outer{}, client{};
  ::GetWindowRect(m_hWnd, &outer);
  ::GetClientRect(m_hWnd, &client);
  // The layout gives a client height but SetWindowPos takes an outer one, so the caption and
  // borders are added back.
  int frame = (outer.bottom - outer.top) - (client.bottom - client.top);
  ::SetWindowPos(m_hWnd, nullptr, outer.left, outer.top, outer.right - outer.left, layout.clientHeight + frame,
                 SWP_NOZORDER | SWP_NOMOVE);
  CenterWindow();
  return CDialog::OnInitDialog();
}

void PgmInputDLG::DoDataExchange(CDataExchange* dx) {
  // The base OnInitDialog also gets here, through UpdateData(FALSE). Only the saving pass, made on
  // OK, may replace the results; cancelling leaves them as they were.
  if (!dx->m_bSaveAndValidate) return;
  for (int i = 0; i < m_nCount; ++i) {
    CString text;
    GetDlgItemText(m_pMasked[i] ? InputMaskedEditId(i) : InputEditId(i), text);
    char* copy = ScriptStrDup(static_cast<LPCSTR>(text));
    // The old result is freed here, so each entry must be null or come from the malloc family on
    // entry.
    std::free(m_pResults[i]);
    m_pResults[i] = copy;
  }
}

}  // namespace

// With promptHeight 12, gap 3 and editHeight 14, a first row with a prompt has it at 5..17 and its
// edit box at 20..34. A second row whose prompt is null gets only an edit box, at 39..53. If
// buttonsBottom is 40, clientHeight is 53 + 6 = 59.
InputLAYOUT LayoutInputRows(const InputRowPATTERN& pattern, char** prompts, int count) {
  InputLAYOUT out;
  int y = 0;
  for (int i = 0; i < count && i < kMaxInputRows; ++i) {
    InputROW row;
    const char* p = prompts ? prompts[i] : nullptr;
    int editTop = y + 5;
    if (p) {
      row.hasPrompt = true;
      row.masked = IsMaskedPrompt(p);
      row.shown = row.masked ? std::string(p, std::strlen(p) - 4) : std::string(p);
      row.prompt = RECT{pattern.promptLeft, y + 5, pattern.promptRight, y + 5 + pattern.promptHeight};
      editTop = row.prompt.bottom + pattern.gap;
    }
    row.edit = RECT{pattern.editLeft, editTop, pattern.editRight, editTop + pattern.editHeight};
    y = row.edit.bottom;
    out.rows.push_back(row);
  }
  out.clientHeight = std::max(y, pattern.buttonsBottom) + 6;
  return out;
}

int MySystemCONTEXT::Input(char** prompts, char** defaults, char** results, int count) {
  // A condition asks nobody: the dialog answers at once, as cancelled.
  if (ConditionRunning()) {
    TheScriptRunState().inputFlag = 0;
    return 0;
  }
  // The time the user takes to answer is not the script's.
  CountedHostCALL counted(true);
  PgmInputDLG dialog(prompts, defaults, results, count);
  // Anything but IDOK, a dialog that could not be created included, counts as cancelled.
  int ok = dialog.DoModal() == IDOK ? 1 : 0;
  TheScriptRunState().inputFlag = ok;
  return ok;
}
