#pragma once
// Anything that takes commands through a routing table: windows and the application.

#include "platform/framework/message_map.h"

class CCmdTarget {
 public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Runs the first entry of the table that takes `msg`; false when none does.
  bool OnCmdMsg(const platform::Msg& msg);

 protected:
  virtual const platform::MessageMap* GetMessageMap() const { return nullptr; }
};
