#pragma once
// CDialog: a window made from a dialog template and run modally.

#include <vector>

#include "platform/framework/accessible_names.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/wnd.h"

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);

  // Creates the dialog from its template, runs its loop until EndDialog, then destroys it.
  // -1 when the template is missing or unsound, or the loop was told to quit.
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // The application-wide dialog colours for the dialog's background and its static text.
  BOOL OnCtlColor(platform::CtlColorRequest& request, UINT kind);

 protected:
  const platform::MessageMap* GetMessageMap() const override;
  // Control ids the dialog's code writes to or reads, beyond its routing table's; the
  // template must have each of them.
  virtual std::vector<int> ControlsNamed() const { return {}; }
  // What assistive technologies are told the dialog and its controls are and do.
  virtual platform::AccessibleNames AccessibleNames() const { return {}; }

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  bool CheckControls(const platform::DialogTemplate& t) const;

  bool m_bEnded = false;
  int m_nModalResult = -1;
};

namespace platform {
// Makes the windows of `t`: the dialog, hidden, and its controls.
HWND CreateDialogWindows(const DialogTemplate& t, HWND owner);
}  // namespace platform
