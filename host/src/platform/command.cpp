#include "platform/command.hpp"

#include <atomic>

namespace vantor::platform {

struct Reply::Call {
  Sink sink;
  std::atomic<bool> answered{false};

  void answer(Answer answer) {
    if (!answered.exchange(true)) sink(std::move(answer));
  }
  ~Call() {
    if (!answered.load()) sink({false, "命令未返回结果", std::nullopt});
  }
};

Reply::Reply(Sink sink) : call_(std::make_shared<Call>()) { call_->sink = std::move(sink); }

namespace {
// Texts from the system (a file name, say) need not be UTF-8; the page gets U+FFFD in place of
// each invalid byte sequence rather than no answer.
std::string json_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}
}  // namespace

void Reply::resolve(const OrderedJson& value) const { call_->answer({true, json_text(value), std::nullopt}); }

void Reply::resolve_with_body(const OrderedJson& head, std::string body) const {
  call_->answer({true, json_text(head), std::move(body)});
}

void Reply::reject(std::string message) const { call_->answer({false, std::move(message), std::nullopt}); }

void Reply::answer(const Result<OrderedJson>& result) const {
  if (result)
    resolve(*result);
  else
    reject(result.error().text);
}

void Reply::answer(const Result<>& result) const {
  if (result)
    resolve(nullptr);
  else
    reject(result.error().text);
}

}  // namespace vantor::platform
