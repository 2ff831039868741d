#pragma once
// The page<->host boundary as the portable code sees it: a command table entry, the one-shot reply
// of a call, and the sink that sends events to every listener in the page. The page bridge carries
// them over whichever web view the system's backend provides.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"
#include "result.hpp"

namespace vantor::platform {

// The answer to one command call: resolved with a JSON value or rejected with a plain text.
// Copies share one call; the first answer wins and later ones are ignored. Safe from any thread.
// A reply dropped unanswered rejects the call so the page's promise never hangs.
class Reply {
 public:
  // What the call answered. A value may carry one long text, its last member "body", outside its
  // JSON text: the bridge then hands it to the page as it is, neither escaped nor parsed again.
  struct Answer {
    bool ok = false;
    std::string text;                 // the value's JSON text, or the error text
    std::optional<std::string> body;  // with a value only: valid UTF-8
  };
  using Sink = std::function<void(Answer answer)>;
  explicit Reply(Sink sink);
  // A text in the value that is not valid UTF-8 reaches the page with U+FFFD in place of each
  // invalid sequence.
  void resolve(const OrderedJson& value) const;
  // Resolves with the members of the object `head` followed by "body": `body` (valid UTF-8).
  void resolve_with_body(const OrderedJson& head, std::string body) const;
  void reject(std::string message) const;
  // Resolves with the value (null for a step without one) or rejects with the failure's text.
  void answer(const Result<OrderedJson>& result) const;
  void answer(const Result<>& result) const;

 private:
  struct Call;
  std::shared_ptr<Call> call_;
};

// Sends a named event with one JSON payload to every listener of the page. Safe from any thread;
// events leave in the order emit was called from one thread. Delivery failures (no page, window
// gone) are silently dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const OrderedJson& payload) = 0;
};

// One entry of the command table. `check` looks at the arguments' shape before anything runs and
// fails with the refusal text for missing or mistyped arguments; `run` is then called on a worker
// thread and may block briefly, but long network waits belong on the network thread.
struct Command {
  std::string name;
  std::function<Result<>(const Json& args)> check;
  std::function<void(const Json& args, Reply reply)> run;
};

}  // namespace vantor::platform
