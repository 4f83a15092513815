// The system's control classes that dialogs are built from: "STATIC"
// (text), "BUTTON" (push buttons, check boxes, group boxes) and "EDIT" (one
// line of text, optionally masked), and the dialog-item calls over them.
// Buttons tell their parent WM_COMMAND (id, BN_CLICKED) when clicked; an
// edit box takes typed characters (WM_CHAR) and Backspace.
#pragma once

#include "platform/user/Window.h"

#define SS_LEFT 0x0000L
#define SS_CENTER 0x0001L
#define SS_RIGHT 0x0002L
#define SS_ICON 0x0003L

#define BS_PUSHBUTTON 0x0000L
#define BS_DEFPUSHBUTTON 0x0001L
#define BS_CHECKBOX 0x0002L
#define BS_AUTOCHECKBOX 0x0003L
#define BS_GROUPBOX 0x0007L
#define BS_TYPEMASK 0x000FL

#define ES_LEFT 0x0000L
#define ES_PASSWORD 0x0020L
#define ES_AUTOHSCROLL 0x0080L

#define BN_CLICKED 0

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001

#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Registers the control classes (done on first use by CreateWindowExA).
void UserRegisterControlClasses();
