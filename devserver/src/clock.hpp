#pragma once
// The simulated clock: it starts at the real time of start-up and then runs `speed` times as fast,
// so a demo at speed 1 looks real and tests at a high speed finish quickly. Every timestamp the
// server writes comes from here.

#include <chrono>
#include <cstdint>
#include <string>

namespace devserver {

class SimClock {
 public:
  explicit SimClock(double speed);

  double speed() const { return speed_; }
  std::int64_t now_ms() const;  // simulated Unix time in milliseconds
  // Moves the clock past `last_ms` when it is not there yet. A server that ran faster than real
  // time wrote times ahead of the wall clock; a restart must not go back behind them.
  void resume_after(std::int64_t last_ms);
  std::string now_iso() const { return iso(now_ms()); }
  // Real time that `sim_ms` simulated milliseconds take.
  std::chrono::steady_clock::duration real(double sim_ms) const;

  static std::string iso(std::int64_t unix_ms);            // 2025-03-15T14:05:09.123Z
  static std::int64_t parse_iso(const std::string& text);  // inverse of iso(); 0 when unparsable

 private:
  double speed_;
  std::int64_t start_unix_ms_;
  std::chrono::steady_clock::time_point start_steady_;
};

}  // namespace devserver
