#pragma once
// The system's notifications, as the portable code sees it: a short text shown outside the
// window, which the operator may click to bring the window forward.

#include <functional>
#include <string>

#include "result.hpp"

namespace vantor::platform {

class Notifier {
 public:
  enum class Outcome {
    Clicked,  // the window has been brought forward
    Closed,   // dismissed by the operator, expired or replaced
  };
  using Answer = std::function<void(Result<Outcome>)>;

  virtual ~Notifier() = default;
  // Shows `title` over `body` (plain text; `body` may hold line breaks). Callable from any thread;
  // `answer` is called once, on the window's thread: with how the notification went away, or with
  // the reason it could not be shown (no notification service, no window).
  virtual void show(std::string title, std::string body, Answer answer) = 0;
};

}  // namespace vantor::platform
