// Load benchmark of vantor-devserver: a steady request load alone (baseline), then the same load
// with 50 event streams open. Prints requests/s of both phases, their ratio, errors, and how late
// stream events arrive after the simulated work produced them (speed 1, so simulated time is
// wall time).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server_process.hpp"

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStreams = 50;
constexpr int kRequestThreads = 4;

// Uses the system clock, not the steady Clock used for request timings, because the result is
// subtracted from Unix-based timestamps written by another process.
std::int64_t unix_ms_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Needs all seven fields, milliseconds included, and returns 0 otherwise. For
// 2025-03-15T14:05:09.123Z, tm_year becomes 125 and tm_mon 2, timegm reads the fields as UTC, and
// the 123 ms are added after scaling the seconds.
std::int64_t parse_iso_ms(const std::string& t) {
  std::tm tm{};
  int ms = 0;
  if (std::sscanf(t.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &ms) < 7)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&tm)) * 1000 + ms;
}

// State shared by main and all worker threads. The port and cookie are set before any thread
// starts and only read afterwards; the flag and counters are atomic; the two vectors are appended
// to under the mutex and read by main once the threads writing them are joined.
struct Shared {
  int port;
  std::string cookie;
  std::atomic<bool> stop{false};
  std::atomic<long> requests{0}, request_errors{0}, stream_errors{0}, events{0}, heartbeats{0}, streams_opened{0};
  std::mutex mutex;
  std::vector<double> latencies_ms;
  std::vector<double> request_ms;
};

httplib::Headers auth(const Shared& s) { return {{"Cookie", s.cookie}}; }

// Counts the failure in the counter given, then prints either the HTTP status with the first 100
// bytes of the body, or the transport error when no response arrived.
void report(std::atomic<long>& counter, const std::string& what, const httplib::Result& res) {
  ++counter;
  std::fprintf(stderr, "error: %s: %s\n", what.c_str(),
               res ? ("HTTP " + std::to_string(res->status) + " " + res->body.substr(0, 100)).c_str()
                   : httplib::to_string(res.error()).c_str());
}

// Sends requests back to back on one client, so each thread has at most one in flight and the rate
// depends on how fast the server answers.
void request_loop(Shared& s, unsigned seed) {
  std::mt19937 rng(seed);
  httplib::Client cli("127.0.0.1", s.port);
  cli.set_keep_alive(true);
  cli.set_tcp_nodelay(true);  // as the console's own HTTP client does
  const std::vector<std::string> paths = {"/api/stats/overview",
                                          "/api/stats/skills?top=15",
                                          "/api/stats/failures?top=8",
                                          "/api/active-runs",
                                          "/api/traces?limit=50",
                                          "/api/tests?status=%E5%85%A8%E9%83%A8&page=1&page_size=50",
                                          "/api/eval-agent/sessions?limit=30",
                                          "/api/evolve/sessions?limit=30",
                                          "/api/promote/tasks?status=needs_confirm&page=1&page_size=50",
                                          "/api/snapshots"};
  // Timings stay in the thread until it ends, so the measured loop never waits for the mutex.
  // Failed requests are timed and counted too.
  std::vector<double> local;
  while (!s.stop) {
    const auto start = Clock::now();
    auto res = cli.Get(("/vantor-api" + paths[rng() % paths.size()]).c_str(), auth(s));
    local.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++s.requests;
    if (!res || res->status != 200) report(s.request_errors, "request", res);
  }
  std::lock_guard lock(s.mutex);
  s.request_ms.insert(s.request_ms.end(), local.begin(), local.end());
}

// Follows one stream after another: running production traces, or an evaluation it starts.
void stream_loop(Shared& s, int index) {
  httplib::Client cli("127.0.0.1", s.port);
  // A stream that delivers nothing for 30 s fails its read and is counted as broken off, unless
  // the run is already stopping.
  cli.set_read_timeout(30, 0);
  std::mt19937 rng(static_cast<unsigned>(index));
  while (!s.stop) {
    std::string path;
    // Of the 50 indices, the 10 divisible by 5 start an evaluation and follow it; the other 40
    // follow a running trace.
    if (index % 5 == 0) {
      auto traces = cli.Get("/vantor-api/api/traces?status=done&limit=100", auth(s));
      if (!traces || traces->status != 200) {
        report(s.stream_errors, "list done traces", traces);
        continue;
      }
      auto list = Json::parse(traces->body);
      const std::string trace = list[rng() % list.size()]["trace_id"];
      auto started =
          cli.Post("/vantor-api/api/eval-agent/start", auth(s), Json{{"trace_id", trace}}.dump(), "application/json");
      if (!started || started->status != 200) {
        report(s.stream_errors, "start evaluation", started);
        continue;
      }
      path =
          "/vantor-api/api/eval-agent/sessions/" + Json::parse(started->body)["eval_id"].get<std::string>() + "/stream";
    } else {
      auto running = cli.Get("/vantor-api/api/traces?status=running&limit=20", auth(s));
      if (!running || running->status != 200) {
        report(s.stream_errors, "list running traces", running);
        continue;
      }
      auto list = Json::parse(running->body);
      if (list.empty()) {
        // Nothing running is a normal state, not an error; the pause keeps idle threads from
        // flooding the server with list requests and distorting the measured load.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      path = "/vantor-api/api/traces/" + list[rng() % list.size()]["trace_id"].get<std::string>() + "/stream";
    }
    ++s.streams_opened;
    std::string pending;
    // Tells a stream that finished with a final event from one whose connection dropped: both make
    // Get return.
    bool closed = false;
    std::vector<double> local;
    auto res = cli.Get(path.c_str(), auth(s), [&](const char* data, std::size_t len) {
      // Network chunks need not match event boundaries, so bytes collect here until a blank line
      // completes an event. One chunk may complete several events, or none.
      pending.append(data, len);
      std::size_t end;
      while ((end = pending.find("\n\n")) != std::string::npos) {
        // Skips the six characters of "data: " and parses the rest up to the blank line. With
        // exceptions turned off, malformed JSON gives a discarded value instead of throwing inside
        // the client's callback.
        Json e = Json::parse(pending.substr(6, end - 6), nullptr, false);
        pending.erase(0, end + 2);
        if (e.is_discarded()) continue;
        const std::string type = e.value("type", "");
        if (type == "heartbeat") {
          ++s.heartbeats;
        } else if (e.contains("at")) {
          ++s.events;
          // Both sides are Unix milliseconds, so the difference is the delay from the event's own
          // timestamp to its handling here.
          local.push_back(static_cast<double>(unix_ms_now() - parse_iso_ms(e["at"])));
        }
        if (type == "end" || type == "error") closed = true;
      }
      // Returning false makes the client cancel the transfer, so after a final event or a stop the
      // result holds an error even though nothing went wrong. That is why the check below looks at
      // the flags rather than at the result.
      return !closed && !s.stop;
    });
    if (!closed && !s.stop) report(s.stream_errors, "stream " + path + " broke off", res);
    // Merged once per stream, so receiving events never contends for the lock.
    std::lock_guard lock(s.mutex);
    s.latencies_ms.insert(s.latencies_ms.end(), local.begin(), local.end());
  }
}

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct PhaseResult {
  double rps;
  long requests, errors;
  double p50, p99;
};

// Runs one timed phase and leaves stop set to true, which also tells any open streams to finish.
// Only the request figures are reset; the stream counters belong to the load phase alone.
PhaseResult run_requests(Shared& s, int seconds) {
  s.stop = false;
  s.requests = 0;
  s.request_errors = 0;
  s.request_ms.clear();
  std::vector<std::thread> threads;
  // Both phases use seeds 100 to 103, so each thread draws the same sequence of paths with and
  // without streams, which keeps the two rates comparable.
  for (int i = 0; i < kRequestThreads; ++i)
    threads.emplace_back(request_loop, std::ref(s), 100u + static_cast<unsigned>(i));
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  s.stop = true;
  // Joining first makes the merged timings and final counts complete before they are read below
  // without the lock.
  for (auto& t : threads) t.join();
  return {static_cast<double>(s.requests) / seconds, s.requests, s.request_errors, pct(s.request_ms, 0.5),
          pct(s.request_ms, 0.99)};
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  devtest::ServerProcess server({.speed = 1});
  Shared s;
  s.port = server.port();
  {
    httplib::Client cli("127.0.0.1", s.port);
    auto r = cli.Post("/api/auth/login", Json{{"username", "executor"}, {"password", "test-password"}}.dump(),
                      "application/json");
    if (!r || r->status != 200) {
      std::fprintf(stderr, "login failed\n");
      return 1;
    }
    auto c = r->get_header_value("Set-Cookie");
    // Keeps only the name=value pair before the first semicolon; attributes such as Path and
    // Max-Age do not belong in a request's Cookie header.
    s.cookie = c.substr(0, c.find(';'));
  }

  std::printf("baseline: %d request threads, no streams, 10 s\n", kRequestThreads);
  PhaseResult base = run_requests(s, 10);
  std::printf("  %.0f requests/s (%ld requests, %ld errors), latency p50 %.2f ms, p99 %.2f ms\n", base.rps,
              base.requests, base.errors, base.p50, base.p99);

  std::printf("load: %d request threads + %d open event streams, %d s\n", kRequestThreads, kStreams, seconds);
  // The baseline left stop set; without this reset, stream threads could see it and exit before
  // run_requests clears it.
  s.stop = false;
  std::vector<std::thread> streams;
  for (int i = 0; i < kStreams; ++i) streams.emplace_back(stream_loop, std::ref(s), i);
  PhaseResult load = run_requests(s, seconds);
  s.stop = true;
  // A stream notices the stop when its next data arrives or its read times out, so joining can
  // outlast the measured period.
  for (auto& t : streams) t.join();
  std::printf("  %.0f requests/s (%ld requests, %ld errors), latency p50 %.2f ms, p99 %.2f ms\n", load.rps,
              load.requests, load.errors, load.p50, load.p99);
  std::printf("  streams opened %ld, stream errors %ld, events %ld, heartbeats %ld\n", s.streams_opened.load(),
              s.stream_errors.load(), s.events.load(), s.heartbeats.load());
  std::printf(
      "  stream event latency (work → client): p50 %.0f ms, p90 %.0f ms, p99 %.0f ms, max %.0f ms (ms resolution)\n",
      pct(s.latencies_ms, 0.5), pct(s.latencies_ms, 0.9), pct(s.latencies_ms, 0.99), pct(s.latencies_ms, 1.0));
  std::printf("ratio requests/s with streams / baseline: %.2f\n", load.rps / base.rps);
  // Failures in either phase or in the streams turn the exit status to 1, so scripts can rely on
  // it.
  const long errors = base.errors + load.errors + s.stream_errors;
  std::printf("%s\n", errors == 0 ? "zero errors" : "ERRORS");
  return errors == 0 ? 0 : 1;
}
