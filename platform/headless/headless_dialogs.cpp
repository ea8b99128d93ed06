// Message boxes, menus, colour pickers and the notification area, answered by the script.

#include "platform/framework/dialog_template.h"
#include "platform/headless/headless_backend.h"

namespace platform::headless {

namespace {
// The next scripted answer, or `fallback` when the script has none left.
template <class T>
T TakeNext(std::vector<T>& script, T fallback) {
  if (script.empty()) return fallback;
  // Copied before the erase, which destroys the element.
  T next = script.front();
  script.erase(script.begin());
  return next;
}
}  // namespace

// The answer travels as a scheduled event, so the program gets it from WaitForInput and not inside
// the call that showed the box. `record` runs when the answer falls due, just before the event is
// handed over: a box shown at 500 with a delay of 200 is noted as answered at 700.
void HeadlessBackend::AnswerAfter(Millis delay, int token, int result, DWORD value, std::function<void()> record) {
  Schedule(clock_.Now() + delay, [token, result, value, record = std::move(record)]() -> std::optional<InputEvent> {
    record();
    InputEvent e;
    e.kind = InputEvent::Kind::DialogAnswered;
    e.token = token;
    e.result = result;
    e.value = value;
    return e;
  });
}

void HeadlessBackend::ShowMessageBox(int token, const MessageBoxRequest& request) {
  // An index is kept because a reference would dangle if another box, shown before this one is
  // answered, made the vector grow.
  const std::size_t index = boxes_.size();
  boxes_.push_back(MessageBoxRecord{request, clock_.Now(), -1, 0});
  // The answer is settled when the box is shown, so a default set later does not change a box
  // already open.
  const auto [result, delay] = TakeNext(user_.answers_, user_.defaultAnswer_);
  AnswerAfter(delay, token, result, 0, [this, index, result = result] {
    boxes_[index].answeredAt = clock_.Now();
    boxes_[index].result = result;
  });
}

void HeadlessBackend::ShowPopupMenu(int token, const MenuRequest& request) {
  const std::size_t index = menus_.size();
  menus_.push_back(MenuShownRecord{request, clock_.Now(), -1, 0});
  // With no answer left, id 0 and no delay close the menu without a choice at the current virtual
  // time.
  const auto [id, delay] = TakeNext(user_.menuAnswers_, std::pair<UINT, Millis>{0, 0});
  AnswerAfter(delay, token, static_cast<int>(id), 0, [this, index, id = id] {
    menus_[index].closedAt = clock_.Now();
    menus_[index].chosen = id;
  });
}

void HeadlessBackend::ShowColorDialog(int token, HWND owner, COLORREF initial) {
  const std::size_t index = colorDialogs_.size();
  colorDialogs_.push_back(ColorDialogRecord{owner, initial, clock_.Now(), 0});
  const auto answer = TakeNext(user_.colorAnswers_, ScriptedUser::ColorAnswer{IDCANCEL, 0, 0});
  // A cancelled picker still holds its seed.
  const COLORREF held = answer.result == IDOK ? answer.color : initial;
  AnswerAfter(answer.delay, token, answer.result, held,
              [this, index, result = answer.result] { colorDialogs_[index].result = result; });
}

bool HeadlessBackend::AddTrayIcon(HWND owner, UINT id, const IconResource& icon, const std::string& tip) {
  // Adding the same owner and id again replaces the record. Without a notification area the call
  // still succeeds, but nothing is recorded.
  if (notificationArea_) tray_[{owner, id}] = TrayIconRecord{icon.id, tip};
  return true;
}

void HeadlessBackend::RemoveTrayIcon(HWND owner, UINT id) { tray_.erase({owner, id}); }

}  // namespace platform::headless
