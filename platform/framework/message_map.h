#pragma once
// Routing tables. Each window class has one table; a message goes to the first entry that
// takes it, in this class's table and then its bases', and to the window's default
// processing when none does.

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/framework/messages.h"

class CCmdTarget;
class CWnd;

namespace platform {

struct Msg {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct MessageEntry {
  UINT message = 0;
  // Commands only: the notification code and the inclusive range of ids.
  UINT code = 0;
  UINT firstId = 0;
  UINT lastId = 0;
  // The entry names a control of the window's template (a button click), so the template is
  // checked for it when the dialog loads.
  bool namesControl = false;
  std::function<LRESULT(CCmdTarget&, const Msg&)> handler;

  bool Takes(const Msg& m) const;
};

class MessageMap {
 public:
  MessageMap(const MessageMap* base, std::initializer_list<MessageEntry> entries) : base_(base), entries_(entries) {}

  const MessageEntry* Find(const Msg& m) const;
  const MessageMap* base() const { return base_; }
  const std::vector<MessageEntry>& entries() const { return entries_; }

 private:
  const MessageMap* base_;
  std::vector<MessageEntry> entries_;
};

// Passed by pointer in lParam of WM_CTLCOLOR; a handler that takes the query fills it in.
struct CtlColorRequest {
  HWND control = nullptr;
  bool custom = false;
  COLORREF text = 0;
  COLORREF background = 0;
};

// Default processing of the message the window target is handling.
LRESULT DefaultFor(CCmdTarget& target);

}  // namespace platform

// Builders of table entries, one per kind of message.
namespace route {

using platform::MessageEntry;
using platform::Msg;

// An entry that gives its message default processing only.
inline MessageEntry DefaultOnly(UINT message) {
  return {message, 0, 0, 0, false, [](CCmdTarget& w, const Msg&) { return platform::DefaultFor(w); }};
}

template <class T>
MessageEntry ButtonClick(int id, void (T::*fn)()) {
  return {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id), true, [fn](CCmdTarget& w, const Msg&) {
            (static_cast<T&>(w).*fn)();
            return LRESULT{0};
          }};
}

template <class T>
MessageEntry Command(UINT id, void (T::*fn)()) {
  return {WM_COMMAND, 0, id, id, false, [fn](CCmdTarget& w, const Msg&) {
            (static_cast<T&>(w).*fn)();
            return LRESULT{0};
          }};
}

template <class T>
MessageEntry CommandRange(UINT first, UINT last, void (T::*fn)(UINT)) {
  return {WM_COMMAND, 0, first, last, false, [fn](CCmdTarget& w, const Msg& m) {
            (static_cast<T&>(w).*fn)(LOWORD(m.wParam));
            return LRESULT{0};
          }};
}

template <class T>
MessageEntry Timer(void (T::*fn)(UINT_PTR)) {
  return {WM_TIMER, 0, 0, 0, false, [fn](CCmdTarget& w, const Msg& m) {
            (static_cast<T&>(w).*fn)(static_cast<UINT_PTR>(m.wParam));
            return LRESULT{0};
          }};
}

// Mouse-button and move messages: handler(flags, point in client coordinates).
template <class T>
MessageEntry Mouse(UINT message, void (T::*fn)(UINT, POINT)) {
  return {message, 0, 0, 0, false, [fn](CCmdTarget& w, const Msg& m) {
            (static_cast<T&>(w).*fn)(static_cast<UINT>(m.wParam), PointFromLParam(m.lParam));
            return LRESULT{0};
          }};
}

// handler(point in screen coordinates) -> hit-test code.
template <class T>
MessageEntry NcHitTest(LRESULT (T::*fn)(POINT)) {
  return {WM_NCHITTEST, 0, 0, 0, false, [fn](CCmdTarget& w, const Msg& m) {
            return (static_cast<T&>(w).*fn)(PointFromLParam(m.lParam));
          }};
}

// handler(request, kind of control) -> TRUE if it answered.
template <class T>
MessageEntry CtlColor(BOOL (T::*fn)(platform::CtlColorRequest&, UINT)) {
  return {WM_CTLCOLOR, 0, 0, 0, false, [fn](CCmdTarget& w, const Msg& m) {
            auto* req = reinterpret_cast<platform::CtlColorRequest*>(m.lParam);
            return LRESULT{(static_cast<T&>(w).*fn)(*req, static_cast<UINT>(m.wParam))};
          }};
}

}  // namespace route
