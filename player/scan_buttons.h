#pragma once
// The "<<" and ">>" buttons see their own right presses: a press scans at once and starts
// the repeat that the poll keeps going while the right button stays down.

#include "platform/framework/framework.h"

class CScanBackButton : public CButton {
 public:
  void OnRButtonDown(UINT flags, POINT point);

 protected:
  const platform::MessageMap* GetMessageMap() const override;
};

class CScanForwardButton : public CButton {
 public:
  void OnRButtonDown(UINT flags, POINT point);

 protected:
  const platform::MessageMap* GetMessageMap() const override;
};
