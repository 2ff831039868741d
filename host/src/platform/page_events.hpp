#pragma once
// Where host events may go: the document committed in the main frame decides, not a navigation
// that has merely started (it may never commit, and then the console page stays and keeps
// listening). Events wait while the console's document has not yet said that it listens; a
// document from elsewhere gets none and nothing is kept for it. Not thread-safe by itself.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace vantor::platform {

class PageEvents {
 public:
  // Events kept for a console document that has not said it listens yet; beyond this the oldest
  // go, so a page that never listens cannot grow the queue without end.
  static constexpr std::size_t kMaxWaiting = 10'000;

  // A new document was committed in the main frame; `console` tells whether it is the console's.
  void committed(bool console);
  // The committed console document listens from now on.
  void ready();
  // Queues one event; returns true when the caller should schedule a delivery.
  bool add(std::string item);
  // Takes the events to deliver now: all queued ones if the console document listens, else none.
  std::vector<std::string> take();

  // Whether the document committed in the main frame is the console's.
  bool console_committed() const { return document_ == Document::Console; }
  bool listening() const { return document_ == Document::Console && ready_; }

 private:
  // None: nothing committed yet (the console's first page is on its way; events wait for it).
  enum class Document { None, Console, Foreign };
  Document document_ = Document::None;
  bool ready_ = false;
  std::deque<std::string> waiting_;
};

}  // namespace vantor::platform
