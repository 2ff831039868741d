#pragma once
// Server-sent event streams: one "data:" line of JSON per frame, frames end with a blank line,
// heartbeats while nothing happens, and a closing "end" or "error" event.

#include <functional>
#include <string>

#include "http_types.hpp"

namespace devserver {

class Hub;
class SimClock;

std::string sse_frame(const Json& event);

// Writes what is new and says whether the stream is over (its closing event written).
using Pump = std::function<bool(const std::function<bool(const Json&)>& send)>;

// A stream answer that calls `pump` whenever `topic` changes, sends heartbeats after a quiet
// spell (5 simulated seconds, at least 50 ms real), and ends with an "error" event when the
// server stops.
Response event_stream(Hub& hub, const SimClock& clock, std::string topic, Pump pump);

}  // namespace devserver
