#pragma once
// CColorDialog: the colour picker, run modally.

#include "platform/framework/wnd.h"

inline constexpr DWORD CC_RGBINIT = 0x0001;
inline constexpr DWORD CC_FULLOPEN = 0x0002;

struct CHOOSECOLORA {
  HWND hwndOwner = nullptr;
  COLORREF rgbResult = 0;
  DWORD Flags = 0;
};

class CColorDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  virtual ~CColorDialog() = default;

  // IDOK or IDCANCEL. After OK the dialog holds the colour picked; after Cancel the colour
  // it was seeded with.
  virtual INT_PTR DoModal();
  COLORREF GetColor() const { return m_cc.rgbResult; }

  CHOOSECOLORA m_cc;
};
