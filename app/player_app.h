#pragma once
// The application object: runs the strip as a modal dialog and applies the colours to every
// dialog of the application.

#include "platform/framework/framework.h"

class CPlayerApp : public CWinApp {
 public:
  CPlayerApp() = default;

  BOOL InitInstance() override;
  // Every dialog paints its background and static text in these; nothing repaints yet.
  void ApplyColors(COLORREF text, COLORREF background);

 protected:
  const platform::MessageMap* GetMessageMap() const override;
};

CPlayerApp& ThePlayerApp();
