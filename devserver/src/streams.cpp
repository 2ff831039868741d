/*
 * Frames JSON events for server-sent streams and keeps a response open by looping over a pump.
 * Each pass notes the topic's generation, lets the pump write what is new, then waits in the hub
 * for a change or the next heartbeat. The loop ends when the pump is finished, a write fails, the
 * hub is stopping or an exception is caught.
 */
#include "streams.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>

#include "clock.hpp"
#include "hub.hpp"

namespace devserver {

// The dump escapes line breaks inside strings, so an event stays on one data line, and replaces
// invalid UTF-8 instead of throwing.
std::string sse_frame(const Json& event) {
  return "data: " + event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
}

Response event_stream(Hub& hub, const SimClock& clock, std::string topic, Pump pump) {
  using namespace std::chrono;
  const auto heartbeat = std::clamp<steady_clock::duration>(clock.real(5000), milliseconds(50), seconds(5));
  Response res;
  res.content_type = "text/event-stream";
  // Holds the hub by reference, so the hub must outlive the stream; the heartbeat interval is
  // fixed when the stream is created.
  res.stream = [&hub, heartbeat, topic = std::move(topic), pump = std::move(pump)](const FrameWriter& write) {
    auto last_write = steady_clock::now();
    bool alive = true;
    auto send = [&](const Json& event) {
      alive = alive && write(sse_frame(event));
      last_write = steady_clock::now();
      return alive;
    };
    // The stream runs on a worker thread of the listener, outside any handler's error net: a
    // failure that escaped here would end the whole process instead of this one stream.
    try {
      for (;;) {
        // Read before the pump runs, so a change made meanwhile shows as a generation other than
        // `seen`.
        const auto seen = hub.generation(topic);
        if (pump(send) || !alive) return;
        if (hub.stopping()) {
          send({{"type", "error"}, {"message", "服务器正在停止"}});
          return;
        }
        // Waits only for the rest of the interval: with a 500 ms heartbeat and a write 200 ms ago,
        // 300 ms.
        hub.wait(topic, seen, heartbeat - (steady_clock::now() - last_write));
        if (hub.generation(topic) == seen && steady_clock::now() - last_write >= heartbeat &&
            !send({{"type", "heartbeat"}}))
          return;
      }
    } catch (const std::exception& e) {
      std::cerr << "stream " << topic << " failed: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "stream " << topic << " failed" << std::endl;
    }
    // Reached only after an exception, since the loop's other exits return.
    if (alive) write(sse_frame({{"type", "error"}, {"message", "服务器内部错误"}}));
  };
  return res;
}

}  // namespace devserver
