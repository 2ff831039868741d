/*
 * Lets a test thread wait for what happens on other threads. The probes store what callbacks
 * deliver under a mutex and wake waiters through a condition variable, while a transfer hands over
 * its whole report through a promise set at its end. A wait that runs out records a gtest failure
 * without leaving the test, then returns what it has, so callers must cope with an empty or short
 * result. The environment helpers change the whole process and put the earlier values back when
 * destroyed.
 */
#include "support/probes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

namespace vantor::testing {
namespace {

constexpr auto safety_limit = std::chrono::seconds(60);

}  // namespace

// Owned jointly by the probe and the callback in each Reply it hands out, so an answer that
// arrives after the probe is gone still finds a live mutex.
struct ReplyProbe::State {
  std::mutex lock;
  std::condition_variable changed;
  std::optional<Answer> answer;
};

ReplyProbe::ReplyProbe() : state_(std::make_shared<State>()) {}

platform::Reply ReplyProbe::reply() const {
  return platform::Reply([state = state_](platform::Reply::Answer answer) {
    // A body kept outside the value goes back in: the test sees the value the page receives.
    if (answer.body) {
      auto value = OrderedJson::parse(answer.text);
      // With the text {"status":200} and the body "hi", the test sees {"status":200,"body":"hi"}.
      value["body"] = std::move(*answer.body);
      answer.text = value.dump();
    }
    std::lock_guard lock(state->lock);
    state->answer = Answer{answer.ok, std::move(answer.text)};
    state->changed.notify_all();
  });
}

bool ReplyProbe::answered() const {
  std::lock_guard lock(state_->lock);
  return state_->answer.has_value();
}

Answer ReplyProbe::wait() const {
  std::unique_lock lock(state_->lock);
  // The condition is tested before sleeping, so an answer that came before wait() returns at once.
  if (!state_->changed.wait_for(lock, safety_limit, [&] { return state_->answer.has_value(); })) {
    ADD_FAILURE() << "the call was never answered";
    return {};
  }
  // A copy, so waiting again gives the same answer.
  return *state_->answer;
}

void RecordingEvents::emit(std::string_view event, const OrderedJson& payload) {
  std::lock_guard lock(lock_);
  // Turned into text here, so the record does not depend on the caller's payload after emit
  // returns.
  events_.push_back({std::string(event), payload.dump()});
  changed_.notify_all();
}

std::vector<Event> RecordingEvents::wait_for(std::size_t count) const {
  std::unique_lock lock(lock_);
  // After three events, wait_for(2) returns all three; after a timeout the list is shorter than
  // `count`, so check its size before indexing.
  if (!changed_.wait_for(lock, safety_limit, [&] { return events_.size() >= count; }))
    ADD_FAILURE() << "expected " << count << " events, got " << events_.size();
  return events_;
}

std::vector<Event> RecordingEvents::all() const {
  std::lock_guard lock(lock_);
  return events_;
}

void RecordedRequests::add(std::string request) {
  std::lock_guard lock(lock_);
  requests_.push_back(std::move(request));
}

std::vector<std::string> RecordedRequests::all() const {
  std::lock_guard lock(lock_);
  return requests_;
}

std::string TransferReport::body() const {
  std::string text;
  for (const auto& block : blocks) text += block;
  return text;
}

namespace {

// Fills the report without a lock: the test thread sees it only through the promise. on_end may
// come once, since a second set_value would throw.
class ReportingReceiver final : public net::Receiver {
 public:
  explicit ReportingReceiver(std::promise<TransferReport> done) : done_(std::move(done)) {}
  void on_head(net::ResponseHead head) override { report_.head = std::move(head); }
  // Copied because the view does not own its bytes, and kept block by block so tests can see how
  // the body was split.
  void on_body(std::string_view block) override { report_.blocks.emplace_back(block); }
  void on_end(Result<> outcome) override {
    if (!outcome) report_.error = std::move(outcome).error().text;
    done_.set_value(std::move(report_));
  }

 private:
  std::promise<TransferReport> done_;
  TransferReport report_;
};

}  // namespace

std::shared_ptr<net::HttpClient> new_client(net::ClientLimits limits, std::string ca_file) {
  auto client = net::build_http_client(limits, std::move(ca_file));
  if (!client) {
    ADD_FAILURE() << client.error().text;
    return nullptr;
  }
  return *client;
}

TransferReport transfer(net::Network& network, std::shared_ptr<net::HttpClient> client, net::Request request) {
  std::promise<TransferReport> done;
  auto report = done.get_future();
  network.start(std::move(client), std::move(request), std::make_unique<ReportingReceiver>(std::move(done)));
  // The receiver owns the promise, so giving up here leaves nothing dangling: a late on_end sets a
  // value nobody reads.
  if (report.wait_for(safety_limit) != std::future_status::ready) {
    ADD_FAILURE() << "the transfer never ended";
    return {};
  }
  return report.get();
}

namespace {

void set_environment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable: Windows has no variable set to nothing.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before the change, because setting the variable may invalidate the pointer from getenv.
  // If it was unset, previous_ stays empty and the destructor removes the variable.
  if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
  set_environment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { set_environment(name_, previous_); }

// The variables stay removed only while the returned vector lives, so the caller has to keep it.
std::vector<std::unique_ptr<ScopedEnvironment>> without_proxies() {
  std::vector<std::unique_ptr<ScopedEnvironment>> cleared;
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    cleared.push_back(std::make_unique<ScopedEnvironment>(name, std::nullopt));
  return cleared;
}

}  // namespace vantor::testing
