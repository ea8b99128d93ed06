/*
 * Finds the handler entry for a message: the first match wins, derived table before base, and
 * commands must also match the notification code and id range.
 */
#include "platform/framework/message_map.h"

namespace platform {

bool MessageEntry::Takes(const Msg& m) const {
  if (m.message != message) return false;
  if (message != WM_COMMAND) return true;
  const UINT id = LOWORD(m.wParam);
  return HIWORD(m.wParam) == code && id >= firstId && id <= lastId;
}

const MessageEntry* MessageMap::Find(const Msg& m) const {
  for (const MessageMap* map = this; map; map = map->base_) {
    for (const MessageEntry& e : map->entries_) {
      if (e.Takes(m)) return &e;
    }
  }
  return nullptr;
}

}  // namespace platform
