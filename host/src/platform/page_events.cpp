#include "platform/page_events.hpp"

namespace vantor::platform {

void PageEvents::committed(bool console) {
  document_ = console ? Document::Console : Document::Foreign;
  // The new document has no listeners until its bridge says so; a foreign one never gets the
  // events that were meant for the console.
  ready_ = false;
  if (!console) waiting_.clear();
}

void PageEvents::ready() {
  if (document_ == Document::Console) ready_ = true;
}

bool PageEvents::add(std::string item) {
  if (document_ == Document::Foreign) return false;
  if (waiting_.size() == kMaxWaiting) waiting_.pop_front();
  waiting_.push_back(std::move(item));
  return listening();
}

std::vector<std::string> PageEvents::take() {
  if (!listening()) return {};
  std::vector<std::string> items(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
  waiting_.clear();
  return items;
}

}  // namespace vantor::platform
