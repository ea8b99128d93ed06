#pragma once
// CButton: the object for a push button, usually attached to an existing control by
// subclassing so that it sees the control's messages first.

#include "platform/framework/wnd.h"

class CButton : public CWnd {};
