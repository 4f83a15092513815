// CDialog: a modal dialog. DoModal makes the dialog window (a captioned
// popup centred on its owner), disables the owner, calls OnInitDialog and
// runs a message loop until EndDialog; Enter answers OnOK and Esc or the
// close box OnCancel. When no person can answer (headless, or no GTK), the
// dialog responder gives the answer right after OnInitDialog.
//
// Dialog layouts (size, caption, controls) come from the dialog resources of
// the resource module; a dialog whose template is not there gets a default
// size and no controls. Headless, a text given with the responder's answer
// goes into the visible edit boxes in order ('|' separates the boxes'
// texts) before the answer is taken.
#pragma once

#include "platform/afx/String.h"
#include "platform/mfc/Wnd.h"

class CDialog;

// What UpdateData hands to DoDataExchange: the direction and the dialog.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Moves a control's text to or from a string.
void DDX_Text(CDataExchange* dx, int id, CString& value);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange*) {}
  BOOL UpdateData(BOOL save = TRUE);
  void EndDialog(int result);

  // The text the dialog responder gave with its answer (for dialogs that
  // return typed text); empty otherwise.
  const CString& ResponderText() const { return m_responderText; }

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnClose();

  static const MessageTable kMessages;
  const MessageTable* GetMessageTable() const override { return &kMessages; }

  // Size and caption of a dialog by its template, for a resource layer
  // other than the dialog resources. Answers false when the template is
  // unknown.
  using TemplateReader = bool (*)(HINSTANCE resources, LPCSTR templateName, SIZE& size, CString& caption);
  static void SetTemplateReader(TemplateReader reader);

  CWnd* GetDlgItem(int id) const { return CWnd::FromHandle(::GetDlgItem(m_hWnd, id)); }
  void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }
  int GetDlgItemText(int id, CString& text) const;

  UINT m_nIDHelp = 0;
  LPCSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;

 protected:
  int m_nModalResult = -1;
  bool m_endModal = false;
  CString m_responderText;
};
