/*
 * Derives simulated time from a wall-clock start plus scaled steady-clock time, so later changes
 * to the system clock do not disturb it. At speed 10, 500 ms of real time advance it by 5000 ms.
 */
#include "clock.hpp"

#include <cstdio>
#include <ctime>

namespace devserver {

SimClock::SimClock(double speed)
    : speed_(speed),
      start_unix_ms_(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count()),
      start_steady_(std::chrono::steady_clock::now()) {}

std::int64_t SimClock::now_ms() const {
  const double real_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_steady_).count();
  return start_unix_ms_ + static_cast<std::int64_t>(real_ms * speed_);
}

void SimClock::resume_after(std::int64_t last_ms) {
  const auto now = now_ms();
  // Shifts the origin just far enough: with now 1000 and last 1500 it adds 501, so the clock reads
  // 1501. A clock already ahead is left alone.
  if (now <= last_ms) start_unix_ms_ += last_ms + 1 - now;
}

std::chrono::steady_clock::duration SimClock::real(double sim_ms) const {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double, std::milli>(sim_ms / speed_));
}

std::string SimClock::iso(std::int64_t unix_ms) {
  std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(unix_ms % 1000));
  return buf;
}

std::int64_t SimClock::parse_iso(const std::string& text) {
  std::tm tm{};
  int ms = 0;
  // Six fields suffice, so a time without a fraction parses with 0 ms.
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &ms) < 6)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&tm)) * 1000 + ms;
}

}  // namespace devserver
