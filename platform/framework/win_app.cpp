/*
 * Holds the current application object and gives it settings, dialog colours and message boxes.
 * Constructing a CWinApp makes it current and links it to the window code, which passes it the
 * commands no window takes and asks it for a default box title. RunApplication works on that
 * object, so it must be constructed first.
 */
#include "platform/framework/win_app.h"

#include <cerrno>
#include <string>

#include "platform/framework/ui_thread.h"
#include "platform/profile/profile_store.h"
#include "platform/program_line.h"

namespace {
CWinApp* g_app = nullptr;
platform::DialogColors g_dialogColors;
std::string g_moduleName;

// The text stays in g_moduleName because AfxGetApp keeps the returned pointer in the application
// object.
LPCSTR ModuleName() {
  if (g_moduleName.empty()) {
    g_moduleName = program_invocation_short_name ? program_invocation_short_name : "";
    if (g_moduleName.empty()) g_moduleName = "tivral";
  }
  return g_moduleName.c_str();
}

// Without a profile name, an application called Notes uses Notes.ini.
std::string ProfileFile(const CWinApp& app) {
  if (app.m_pszProfileName) return app.m_pszProfileName;
  return std::string(app.m_pszAppName) + ".ini";
}
}  // namespace

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) {
  g_app = this;
  // The name is fetched at each use, since AfxGetApp may fill it in only after construction.
  platform::LinkApplication({this, [] { return AfxGetApp() ? AfxGetApp()->m_pszAppName : ""; }});
}

CWinApp::~CWinApp() {
  // A later object may have taken over; its links must then stay.
  if (g_app != this) return;
  g_app = nullptr;
  platform::LinkApplication({});
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) {
  const auto file = platform::ResolveProfilePath(ProfileFile(*this));
  // A negative setting comes back wrapped: -1 reads as 4294967295.
  return static_cast<UINT>(platform::GetProfileInt(file, section, entry, defaultValue));
}

std::string CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) {
  const auto file = platform::ResolveProfilePath(ProfileFile(*this));
  return platform::GetProfileString(file, section, entry, defaultValue ? defaultValue : "");
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
  const auto file = platform::ResolveProfilePath(ProfileFile(*this));
  return platform::WriteProfileInt(file, section, entry, value) ? TRUE : FALSE;
}

void CWinApp::SetDialogBkColor(COLORREF background, COLORREF text) {
  g_dialogColors = platform::DialogColors{true, background, text};
}

// There is no help file; the command is taken so that it goes nowhere else.
void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() {
  if (g_app && !g_app->m_pszAppName) g_app->m_pszAppName = ModuleName();
  return g_app;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  // Without an application or a main window the box has no owner.
  CWinApp* app = AfxGetApp();
  HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
  return ::MessageBoxA(owner, text, app ? app->m_pszAppName : ModuleName(), type);
}

namespace platform {

const DialogColors& AppDialogColors() { return g_dialogColors; }

int RunApplication() {
  CWinApp* app = AfxGetApp();
  if (!app) {
    platform::SayLine("the program has no application object");
    return 1;
  }
  // The result is not looked at: ExitInstance runs either way.
  app->InitInstance();
  // What the application writes as it ends is saved together.
  const platform::ProfileBurst burst;
  return app->ExitInstance();
}

}  // namespace platform
