#pragma once
// Observers that tests wait on: what a command answered, which events it sent, what one transfer
// reported. Waits end after a generous safety limit so a broken case fails instead of hanging.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/network.hpp"
#include "platform/command.hpp"

namespace vantor::testing {

struct Answer {
  bool ok = false;
  std::string text;  // JSON text when ok, the error text otherwise
};

// A Reply whose answer the test can wait for; the probe may go before the reply does.
class ReplyProbe {
 public:
  ReplyProbe();
  platform::Reply reply() const;
  bool answered() const;
  Answer wait() const;  // fails the test when no answer comes

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Event {
  std::string name;
  std::string payload;  // compact JSON, keys in the order they were written
};

class RecordingEvents final : public platform::EventSink {
 public:
  void emit(std::string_view event, const OrderedJson& payload) override;
  // Waits until at least `count` events were sent; returns all of them.
  std::vector<Event> wait_for(std::size_t count) const;
  std::vector<Event> all() const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

// Requests as a scripted server received them.
class RecordedRequests {
 public:
  void add(std::string request);
  std::vector<std::string> all() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
};

// Everything one transfer reported, once it ended.
struct TransferReport {
  std::optional<net::ResponseHead> head;
  std::vector<std::string> blocks;
  std::optional<std::string> error;
  std::string body() const;
};

// A fresh client with an empty jar (trusting only the CA in `ca_file` when one is named); fails the
// test when none can be built.
std::shared_ptr<net::HttpClient> new_client(net::ClientLimits limits = {}, std::string ca_file = {});

// Runs one transfer on `network` and waits for its end.
TransferReport transfer(net::Network& network, std::shared_ptr<net::HttpClient> client, net::Request request);

// Sets (or, with nullopt, removes) an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Removes every proxy variable, in both spellings, so tests reach their servers directly.
std::vector<std::unique_ptr<ScopedEnvironment>> without_proxies();

}  // namespace vantor::testing
