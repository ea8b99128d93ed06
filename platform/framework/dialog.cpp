/*
 * Runs dialogs modally from templates. DoModal rejects a missing or unfit template, or one lacking
 * a control the code names, before any window exists; CreateDialogWindows then builds the dialog
 * and its controls, and a loop handles messages until the dialog ends. EndDialog and that loop
 * share two fields, the ended flag and the result, so a handler ends the dialog by recording its
 * answer, and DoModal does the teardown.
 */
#include "platform/framework/dialog.h"

#include <algorithm>

#include "platform/framework/dialog_template.h"
#include "platform/framework/ui_thread.h"
#include "platform/framework/win_app.h"
#include "platform/program_line.h"

using platform::UiThread;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

// A derived class's table reaches these entries through its base pointer. The default procedure
// turns WM_CLOSE into an IDCANCEL command, so closing the window also ends in OnCancel.
const platform::MessageMap* CDialog::GetMessageMap() const {
  // clang-format off
  static const platform::MessageMap map(nullptr, {
      route::Command(IDOK, &CDialog::OnOK),
      route::Command(IDCANCEL, &CDialog::OnCancel),
      route::CtlColor(&CDialog::OnCtlColor),
  });
  // clang-format on
  return &map;
}

// Gathers ids from three sources: ControlsNamed, the accessibility table and the whole chain of
// routing tables. The first id the template lacks is reported and stops the dialog from opening.
bool CDialog::CheckControls(const platform::DialogTemplate& t) const {
  auto has = [&t](int id) {
    return std::any_of(t.controls.begin(), t.controls.end(),
                       [id](const platform::ControlTemplate& c) { return c.id == id; });
  };
  std::vector<int> named = ControlsNamed();
  for (const platform::AccessibleControlName& n : AccessibleNames().controls) named.push_back(n.id);
  for (const platform::MessageMap* map = GetMessageMap(); map; map = map->base()) {
    for (const platform::MessageEntry& e : map->entries()) {
      // ButtonClick entries set this flag; Command entries do not, so a template needs no OK or
      // Cancel button.
      if (e.namesControl) named.push_back(static_cast<int>(e.firstId));
    }
  }
  for (int id : named) {
    if (!has(id)) {
      platform::SayFormatted("dialog %d has no control %d", t.id, id);
      return false;
    }
  }
  return true;
}

INT_PTR CDialog::DoModal() {
  const platform::DialogTemplate* t = platform::FindDialogTemplate(static_cast<int>(m_nIDTemplate));
  if (!t) {
    platform::SayFormatted("there is no dialog template %u", m_nIDTemplate);
    return -1;
  }
  if (const std::string_view why = platform::CheckTemplate(*t); !why.empty()) {
    platform::SayLine("dialog template " + std::to_string(t->id) + ": " + std::string(why));
    return -1;
  }
  if (!CheckControls(*t)) return -1;

  UiThread& ui = UiThread::Get();
  CWnd* owner = m_pParentWnd ? m_pParentWnd : (AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);
  // When the application's main window is this very dialog, it gets no owner.
  HWND ownerHwnd = owner && owner != this ? owner->m_hWnd : nullptr;
  HWND hwnd = platform::CreateDialogWindows(*t, ownerHwnd);
  SubclassWindow(hwnd);
  // The table must be in place before the updates below, which name the windows from it. It holds
  // only views, so its entries and strings must outlive the window.
  hwnd->accessibleNames = AccessibleNames();
  platform::UpdateAccessibleName(hwnd);
  for (HWND c : hwnd->children) platform::UpdateAccessibleName(c);
  // Reset before OnInitDialog, so that an EndDialog called there is kept and the dialog is never
  // shown.
  m_bEnded = false;
  m_nModalResult = -1;

  const HWND previousActive = ::GetActiveWindow();
  ui.PushModal(hwnd);
  const BOOL focusDefault = OnInitDialog();
  if (!m_bEnded && ui.IsWindow(hwnd)) {
    hwnd->visible = true;
    platform::CurrentWindowSystem().VisibilityChanged(hwnd);
    ::SetActiveWindow(hwnd);
    // TRUE from OnInitDialog gives the focus to the first WS_TABSTOP control in template order;
    // FALSE leaves the focus alone.
    if (focusDefault) {
      for (HWND c : hwnd->children) {
        if (c->style & WS_TABSTOP) {
          ::SetFocus(c);
          break;
        }
      }
    }
  }
  const bool ended = ui.RunUntil([this] { return m_bEnded; });
  ui.PopModal();
  ui.Destroy(hwnd);
  m_hWnd = nullptr;
  // The window active before may have been destroyed while the loop ran.
  if (ui.IsWindow(previousActive)) ::SetActiveWindow(previousActive);
  return ended ? m_nModalResult : -1;
}

// Destroys nothing: the windows stay until DoModal's loop sees the flag, so a handler may still
// use them after this call.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_bEnded = true;
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCtlColor(platform::CtlColorRequest& request, UINT kind) {
  const platform::DialogColors& colors = platform::AppDialogColors();
  // Push buttons keep the system's colours.
  if (!colors.set || (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC)) return FALSE;
  request.custom = true;
  request.text = colors.text;
  request.background = colors.background;
  return TRUE;
}

namespace platform {

namespace {
int FrameWidth(DWORD style, DWORD exStyle) {
  // The thin static edge and a plain border are a pixel each; captions and modal frames are
  // the window manager's.
  return ((exStyle & WS_EX_STATICEDGE) ? 1 : 0) + ((style & WS_CAPTION) == WS_BORDER ? 1 : 0);
}
}  // namespace

HWND CreateDialogWindows(const DialogTemplate& t, HWND owner) {
  WindowSystem& ws = CurrentWindowSystem();
  UiThread& ui = UiThread::Get();

  auto dialog = std::make_unique<NativeWindow>();
  dialog->kind = WindowKind::Dialog;
  dialog->id = t.id;
  dialog->text = t.caption ? t.caption : "";
  dialog->style = t.style;
  dialog->exStyle = t.exStyle;
  dialog->font = EffectiveFont(t.font);
  dialog->topmost = (t.exStyle & WS_EX_TOPMOST) != 0;
  dialog->frame = FrameWidth(t.style, t.exStyle);
  dialog->owner = owner;
  const FontMetrics base = ws.MeasureFont(dialog->font);
  const RECT client = MapDialogRect(RECT{t.x, t.y, t.x + t.cx, t.y + t.cy}, base);
  const RECT origin = owner ? UiThread::ClientScreenRect(owner) : RECT{};
  const int f = dialog->frame;
  // The frame widens the window so the client area keeps its mapped size: owner client origin
  // (100, 50), mapped area (10, 10)-(210, 110) and f = 1 give (110, 60)-(312, 162).
  dialog->rect = RECT{origin.left + client.left, origin.top + client.top, origin.left + client.right + 2 * f,
                      origin.top + client.bottom + 2 * f};
  dialog->chosenPlace = POINT{dialog->rect.left, dialog->rect.top};
  HWND hwnd = ui.NewWindow(std::move(dialog));
  ws.CreateWindow(hwnd);

  for (const ControlTemplate& c : t.controls) {
    auto control = std::make_unique<NativeWindow>();
    control->kind = c.kind;
    control->id = c.id;
    control->text = c.text ? c.text : "";
    control->style = c.style | WS_CHILD;
    control->exStyle = c.exStyle;
    // Relative to the dialog's client area, so no origin is added; the dialog's font units keep
    // both in scale.
    control->rect = MapDialogRect(RECT{c.x, c.y, c.x + c.cx, c.y + c.cy}, base);
    if (c.iconId && c.cx == 0 && c.cy == 0) {
      // An icon static without a size takes its icon's.
      if (const IconResource* icon = FindIcon(c.iconId); icon && !icon->images.empty()) {
        // Images run smallest first, so the last is the largest.
        const IconSize size = XpmSize(icon->images.back());
        control->rect.right = control->rect.left + size.width;
        control->rect.bottom = control->rect.top + size.height;
      }
    }
    control->visible = (c.style & WS_VISIBLE) != 0;
    control->font = hwnd->font;
    control->iconId = c.iconId;
    control->parent = hwnd;
    HWND child = ui.NewWindow(std::move(control));
    hwnd->children.push_back(child);
    ws.CreateWindow(child);
  }
  return hwnd;
}

}  // namespace platform
