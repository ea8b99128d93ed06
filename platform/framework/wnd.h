#pragma once
// CWnd: an object attached to a window. It routes the window's messages through its class's
// table and gives the rest default processing.

#include <string>

#include "platform/framework/cmd_target.h"
#include "platform/framework/native_window.h"

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;

  // Insert-after markers for SetWindowPos.
  static const CWnd wndTop;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  // The object routing `hwnd`'s messages, or a wrapper made for it.
  static CWnd* FromHandle(HWND hwnd);

  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void GetWindowRect(RECT* rect) const;
  // The top-left corner the program placed the window at or the user dragged it to, wherever
  // the window manager may have put it since on its own.
  POINT GetChosenPlace() const;
  void GetClientRect(RECT* rect) const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  void SetDlgItemText(int id, LPCSTR text);
  void SetWindowText(LPCSTR text);
  CWnd* SetFocus();
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  void Invalidate(BOOL erase = TRUE) { InvalidateRect(nullptr, erase); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
  BOOL KillTimer(UINT_PTR id);
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Routes `hwnd`'s messages through this object first; what it leaves goes on to the
  // window's own default processing.
  BOOL SubclassWindow(HWND hwnd);
  HWND UnsubclassWindow();

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Default processing of the message being handled.
  LRESULT Default();

 private:
  friend LRESULT platform::DefaultFor(CCmdTarget& target);
  const platform::Msg* m_pCurrentMsg = nullptr;
};

namespace platform {

// The application sits above its windows and registers what they need of it: the target of
// the commands no window takes, and the name that captions a message box given none.
struct ApplicationLink {
  CCmdTarget* commands = nullptr;
  LPCSTR (*name)() = nullptr;
};
void LinkApplication(const ApplicationLink& link);

}  // namespace platform

// Window functions that take a handle.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, void* unused);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// Pauses the calling thread on the platform clock; no message is delivered meanwhile.
void Sleep(DWORD ms);
// Bit 15: the button is down now. Bit 0: it was pressed since the previous query.
short GetAsyncKeyState(int vkey);
