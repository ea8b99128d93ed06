/*
 * Runs the colour picker through the UI thread, with m_cc carrying the colour in and out.
 */
#include "platform/framework/color_dialog.h"

#include "platform/framework/ui_thread.h"

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) {
  m_cc.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_cc.rgbResult = initial;
  m_cc.Flags = flags;
}

INT_PTR CColorDialog::DoModal() {
  // Without the seed flag the picker starts from black.
  const COLORREF seed = (m_cc.Flags & CC_RGBINIT) ? m_cc.rgbResult : 0;
  const auto answer = platform::UiThread::Get().ShowColorDialog(m_cc.hwndOwner, seed);
  // Any answer but IDOK leaves rgbResult as it was before the call.
  if (answer.result == IDOK) m_cc.rgbResult = answer.color;
  return answer.result;
}
