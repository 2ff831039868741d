#include "platform/command.hpp"

#include <atomic>

namespace vantor::platform {

struct Reply::Call {
  Sink sink;
  std::atomic<bool> answered{false};

  void answer(bool ok, std::string text) {
    if (!answered.exchange(true)) sink(ok, std::move(text));
  }
  ~Call() {
    if (!answered.load()) sink(false, "命令未返回结果");
  }
};

Reply::Reply(Sink sink) : call_(std::make_shared<Call>()) { call_->sink = std::move(sink); }

void Reply::resolve(const OrderedJson& value) const { call_->answer(true, value.dump()); }

void Reply::reject(std::string message) const { call_->answer(false, std::move(message)); }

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
