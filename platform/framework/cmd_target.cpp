/*
 * Looks a message up in the object's routing table and runs the handler found.
 */
#include "platform/framework/cmd_target.h"

bool CCmdTarget::OnCmdMsg(const platform::Msg& msg) {
  const platform::MessageMap* map = GetMessageMap();
  const platform::MessageEntry* entry = map ? map->Find(msg) : nullptr;
  if (!entry) return false;
  entry->handler(*this, msg);
  return true;
}
