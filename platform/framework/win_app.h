#pragma once
// CWinApp: the one application object. It registers itself when it is constructed; the
// program's entry point runs its InitInstance.

#include <string>

#include "platform/framework/cmd_target.h"
#include "platform/framework/wnd.h"

class CWinApp : public CCmdTarget {
 public:
  // Without a name the application is called after the program file.
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int ExitInstance();

  UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
  BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
  std::string GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue);
  // Every dialog of the application paints its background and static text in these.
  void SetDialogBkColor(COLORREF background = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));

  void OnHelp();

  LPCSTR m_pszAppName = nullptr;
  // The settings file: a bare name lives in the user's configuration directory.
  LPCSTR m_pszProfileName = nullptr;
  CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
// A message box owned by the main window, captioned with the application's name.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

namespace platform {

struct DialogColors {
  bool set = false;
  COLORREF background = 0;
  COLORREF text = 0;
};
const DialogColors& AppDialogColors();

// The entry point's work: runs the registered application's InitInstance, then its
// ExitInstance, whose result is the exit status.
int RunApplication();

}  // namespace platform
