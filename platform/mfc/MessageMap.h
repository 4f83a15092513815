// Message tables. Each window class that answers messages keeps one static
// table of rows, each naming a message (or a range of command ids) and the
// member function that answers it; the table points to its base class's
// table, which is searched next. A row is made from the member function
// alone: its signature says how wParam and lParam are unpacked.
//
//   class LogoWND : public CWnd {
//     ...
//     void OnPaint();
//     LRESULT OnFrameChanged(WPARAM, LPARAM);
//     static const MessageTable kMessages;
//     const MessageTable* GetMessageTable() const override { return &kMessages; }
//   };
//   constexpr MessageRow kLogoRows[] = {
//     OnMessage<WM_PAINT, &LogoWND::OnPaint>(),
//     OnMessage<1224, &LogoWND::OnFrameChanged>(),
//   };
//   const MessageTable LogoWND::kMessages{&CWnd::kMessages, kLogoRows, std::size(kLogoRows)};
//
// Handler signatures and what they receive:
//   void ()                      nothing (WM_PAINT, WM_DESTROY, commands ...)
//   LRESULT (WPARAM, LPARAM)     the raw message
//   void (UINT, CPoint)          mouse messages: key flags and client point
//   BOOL (UINT, short, CPoint)   WM_MOUSEWHEEL: key flags, delta, screen point
//   void (UINT, UINT, UINT)      key and character messages: code, repeat count, flags
//   void (UINT_PTR)              WM_TIMER: the timer id
//   int (LPCREATESTRUCTA)        WM_CREATE: -1 refuses the window
//   BOOL (CWnd*, UINT, UINT)     WM_SETCURSOR: window, hit-test code, mouse message
//   void (UINT, int, int)        WM_SIZE: kind, width, height
//   void (CWnd*)                 WM_SETFOCUS / WM_KILLFOCUS: the other window
//   void (BOOL, UINT)            WM_SHOWWINDOW
//   void (UINT, CWnd*, BOOL)     WM_ACTIVATE
//   BOOL (CDC*)                  WM_ERASEBKGND
//   void (UINT)                  command ranges: the command id
#pragma once

#include <cstddef>

#include "platform/mfc/Geometry.h"
#include "platform/user/MessageCodes.h"
#include "platform/user/Window.h"

class CCmdTarget;
class CWnd;
class CDC;

using MessageHandler = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct MessageRow {
  UINT message;  // WM_COMMAND for command rows
  UINT firstId;  // command rows: the ids answered
  UINT lastId;
  MessageHandler handler;
};

struct MessageTable {
  const MessageTable* base;
  const MessageRow* rows;
  std::size_t count;
};

// The class library's object for a window (a temporary one when the window
// has none) and for a device context.
CWnd* QzWindowObject(HWND hwnd);
CDC* QzDcObject(HDC dc);

template <auto Fn>
struct MessageThunk;

template <class T, void (T::*Fn)()>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM, LPARAM) {
    (static_cast<T*>(t)->*Fn)();
    return 0;
  }
};

template <class T, LRESULT (T::*Fn)(WPARAM, LPARAM)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) { return (static_cast<T*>(t)->*Fn)(w, l); }
};

template <class T, void (T::*Fn)(UINT, CPoint)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT>(w), CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
    return 0;
  }
};

template <class T, BOOL (T::*Fn)(UINT, short, CPoint)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) {
    return (static_cast<T*>(t)->*Fn)(LOWORD(w), static_cast<short>(HIWORD(w)),
                                     CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
  }
};

template <class T, void (T::*Fn)(UINT, UINT, UINT)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
    return 0;
  }
};

template <class T, void (T::*Fn)(UINT_PTR)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT_PTR>(w));
    return 0;
  }
};

template <class T, int (T::*Fn)(LPCREATESTRUCTA)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM, LPARAM l) {
    return (static_cast<T*>(t)->*Fn)(reinterpret_cast<LPCREATESTRUCTA>(l));
  }
};

template <class T, BOOL (T::*Fn)(CWnd*, UINT, UINT)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) {
    return (static_cast<T*>(t)->*Fn)(QzWindowObject(reinterpret_cast<HWND>(w)), LOWORD(l), HIWORD(l));
  }
};

template <class T, void (T::*Fn)(UINT, int, int)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT>(w), static_cast<SHORT>(LOWORD(l)), static_cast<SHORT>(HIWORD(l)));
    return 0;
  }
};

template <class T, void (T::*Fn)(CWnd*)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM) {
    (static_cast<T*>(t)->*Fn)(QzWindowObject(reinterpret_cast<HWND>(w)));
    return 0;
  }
};

template <class T, void (T::*Fn)(BOOL, UINT)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) {
    (static_cast<T*>(t)->*Fn)(static_cast<BOOL>(w), static_cast<UINT>(l));
    return 0;
  }
};

template <class T, void (T::*Fn)(UINT, CWnd*, BOOL)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) {
    (static_cast<T*>(t)->*Fn)(LOWORD(w), QzWindowObject(reinterpret_cast<HWND>(l)), HIWORD(w) != 0);
    return 0;
  }
};

template <class T, BOOL (T::*Fn)(CDC*)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM) {
    return (static_cast<T*>(t)->*Fn)(QzDcObject(reinterpret_cast<HDC>(w)));
  }
};

template <class T, void (T::*Fn)(UINT)>
struct MessageThunk<Fn> {
  static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM) {
    (static_cast<T*>(t)->*Fn)(static_cast<UINT>(LOWORD(w)));
    return 0;
  }
};

// A row for a window message.
template <UINT Message, auto Fn>
constexpr MessageRow OnMessage() {
  return MessageRow{Message, 0, 0, &MessageThunk<Fn>::Call};
}

// A row for one menu or control command (WM_COMMAND with that id).
template <UINT Id, auto Fn>
constexpr MessageRow OnCommand() {
  return MessageRow{WM_COMMAND, Id, Id, &MessageThunk<Fn>::Call};
}

// A row for a range of commands; the handler takes the id.
template <UINT First, UINT Last, auto Fn>
constexpr MessageRow OnCommandRange() {
  return MessageRow{WM_COMMAND, First, Last, &MessageThunk<Fn>::Call};
}
