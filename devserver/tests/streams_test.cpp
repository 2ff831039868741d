// Event stream framing: one data line of JSON per frame, frames end with a blank line,
// heartbeats while idle, and a closing "end" or "error".
#include <gtest/gtest.h>

#include <thread>

#include "api_client.hpp"
#include "db.hpp"
#include "server_process.hpp"

using namespace devtest;

namespace {

// Every frame is exactly one "data: {json object}" line followed by "\n\n", nothing else.
void expect_strict_framing(const std::string& raw) {
  // A failing ASSERT leaves only this helper; the calling test goes on.
  ASSERT_FALSE(raw.empty());
  ASSERT_EQ(raw.substr(raw.size() - 2), "\n\n");
  std::size_t pos = 0;
  // For "data: {}\n\n", ten characters long, end is 8, the frame is "data: {}" and its JSON part
  // "{}". pos then becomes 10, the size, and the loop ends.
  while (pos < raw.size()) {
    std::size_t end = raw.find("\n\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string frame = raw.substr(pos, end - pos);
    EXPECT_EQ(frame.rfind("data: ", 0), 0u) << frame;
    EXPECT_EQ(frame.find('\n'), std::string::npos) << frame;
    EXPECT_EQ(frame.find('\r'), std::string::npos) << frame;
    // With exceptions turned off, malformed JSON parses to a discarded value, which is not an
    // object and so fails here without throwing.
    EXPECT_TRUE(Json::parse(frame.substr(6), nullptr, false).is_object()) << frame;
    pos = end + 2;
  }
}

// An empty result means no running production trace was found.
std::string running_production_trace(ApiClient& c) {
  Json runs = wait_for([&] { return c.get("/api/traces?status=running&run_purpose=production&limit=1").json(); },
                       [](const Json& r) { return !r.empty(); });
  return runs.empty() ? "" : runs[0]["trace_id"].get<std::string>();
}

}  // namespace

TEST(Streams, TraceStreamSendsNewEventsWithSequenceHeartbeatsAndAClosingEnd) {
  ApiClient c = shared_client();
  const std::string id = running_production_trace(c);
  ASSERT_FALSE(id.empty());
  // Read before the stream opens, so events stored up to this point must not be sent again.
  const int loaded = c.get("/api/traces/" + id).json()["run"]["event_count"];
  StreamResult s = c.stream("/api/traces/" + id + "/stream", nullptr, std::chrono::seconds(30));
  EXPECT_EQ(s.status, 200);
  expect_strict_framing(s.raw);
  ASSERT_FALSE(s.events.empty());
  const Json& last = s.events.back();
  EXPECT_EQ(last["type"], "end");
  EXPECT_FALSE(last.contains("status")) << "the page skips events with a status before looking at their type";

  // Starting from the loaded count puts the first event under the same rule as the rest: with 12
  // events loaded, its sequence must be 13 or more. The loop leaves out the last event, which was
  // checked above.
  int heartbeats = 0, previous = loaded;
  for (std::size_t i = 0; i + 1 < s.events.size(); ++i) {
    const Json& e = s.events[i];
    if (e["type"] == "heartbeat") {
      ++heartbeats;
      continue;
    }
    ASSERT_TRUE(e["sequence"].is_number_integer()) << e.dump();
    EXPECT_GT(e["sequence"].get<int>(), previous) << "only events the loaded trace did not hold, in order";
    previous = e["sequence"];
    EXPECT_FALSE(e.contains("status")) << e.dump();
    EXPECT_NE(e["type"], "error") << "only the closing event may carry a closing type";
  }
  EXPECT_GT(heartbeats, 0) << "production runs pause longer than the heartbeat interval";
  // The last sequence received must equal the final count, so the stream did not close before the
  // trace's last event.
  EXPECT_EQ(previous, c.get("/api/traces/" + id).json()["run"]["event_count"]);
}

TEST(Streams, StreamsOnFinishedWorkSendTheirTailAndEnd) {
  ApiClient c = shared_client();
  const std::string done_trace = c.get("/api/traces?status=done&limit=1").json()[0]["trace_id"];
  StreamResult trace = c.stream("/api/traces/" + done_trace + "/stream");
  expect_strict_framing(trace.raw);
  // Without an after parameter, a finished trace sends no stored events, just the closing one.
  ASSERT_EQ(trace.events.size(), 1u);
  EXPECT_EQ(trace.events[0]["type"], "end");

  // The after value is exclusive: 3 means the client already holds events 1 to 3, so the replay
  // begins with 4.
  StreamResult replay = c.stream("/api/traces/" + done_trace + "/stream?after=3");
  ASSERT_GT(replay.events.size(), 1u);
  EXPECT_EQ(replay.events[0]["sequence"], 4);

  for (const auto& e : c.list("/api/eval-agent/sessions?limit=50", "sessions")) {
    // Running evaluations are left out because their outcome is not yet known.
    if (e["status"] != "done" && e["status"] != "failed") continue;
    StreamResult s = c.stream("/api/eval-agent/sessions/" + e["eval_id"].get<std::string>() + "/stream");
    expect_strict_framing(s.raw);
    EXPECT_EQ(s.events.back()["type"], e["status"] == "done" ? "end" : "error");
  }
  for (const auto& e : c.list("/api/evolve/sessions?limit=50", "sessions")) {
    if (e["status"] == "running") continue;
    StreamResult s = c.stream("/api/evolve/sessions/" + e["session_id"].get<std::string>() + "/stream");
    expect_strict_framing(s.raw);
    const std::string last = s.events.back()["type"];
    // Looser than for evaluations: the closing type is not tied to the session's status here.
    EXPECT_TRUE(last == "end" || last == "error") << last;
  }
}

TEST(Streams, LiveEvaluationAndEvolutionStreamsFrameEveryStep) {
  ApiClient c = shared_client();
  const std::string trace = c.get("/api/traces?status=failed&run_purpose=production&limit=1").json()[0]["trace_id"];
  const std::string eval = c.post("/api/eval-agent/start", {{"trace_id", trace}}).json()["eval_id"];
  StreamResult e = c.stream("/api/eval-agent/sessions/" + eval + "/stream");
  expect_strict_framing(e.raw);
  EXPECT_EQ(e.events.front()["type"], "step") << "a stream opened right after the start misses nothing";
  EXPECT_EQ(e.events.back()["type"], "end");
  for (const auto& ev : e.events) EXPECT_TRUE(ev["type"] == "heartbeat" || ev.contains("message")) << ev.dump();

  // Started only after the evaluation's stream has closed, so the evolution finds the trace
  // already evaluated.
  const std::string session = c.post("/api/evolve/start", {{"trace_id", trace}}).json()["session_id"];
  StreamResult s = c.stream("/api/evolve/sessions/" + session + "/stream");
  expect_strict_framing(s.raw);
  EXPECT_EQ(s.events.back()["type"], "end");
  // One event that names a tool is enough; which step it belongs to does not matter.
  bool tool = false;
  for (const auto& ev : s.events) tool = tool || ev.contains("tool");
  EXPECT_TRUE(tool);
}

// Covers one unknown identifier for each of the three kinds of stream.
TEST(Streams, UnknownStreamsAreRefusedWithText) {
  ApiClient c = shared_client();
  for (const char* path : {"/api/traces/no-such-trace/stream", "/api/eval-agent/sessions/nope/stream",
                           "/api/evolve/sessions/nope/stream"}) {
    Reply r = c.get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_FALSE(r.body.empty());
  }
}

// Stopping the server ends open streams with an "error" event, exits cleanly and keeps what
// was written before.
TEST(Streams, ShutdownClosesOpenStreamsAndKeepsData) {
  std::string dir;
  std::string test_id;
  {
    ServerProcess server({.speed = 20});
    dir = server.data_dir().string();
    ApiClient c(server.port());
    ASSERT_EQ(c.login("executor", "test-password").status, 200);
    test_id = c.post("/api/tests", {{"case_id", "case-003"}, {"version_type", "working"}}).json()["test_id"];
    const std::string trace = running_production_trace(c);
    StreamResult s;
    // The stream call blocks until the stream closes, so it needs its own thread while this one
    // stops the server. s may be read only after the join.
    std::thread reader([&] { s = c.stream("/api/traces/" + trace + "/stream", nullptr, std::chrono::seconds(30)); });
    // Gives the reader time to open its stream before the server goes down.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Zero demands a normal exit within the grace period, as a killed server gives -1. The
    // destructor's later stop then does nothing.
    EXPECT_EQ(server.stop(), 0);
    reader.join();
    ASSERT_FALSE(s.events.empty());
    const std::string last = s.events.back()["type"];
    // "end" is accepted too, because the run may finish by itself just before the stop.
    EXPECT_TRUE(last == "error" || last == "end") << last;

    // Handed the folder explicitly, this server does not own it. Declared later, it is also
    // destroyed first, so it has stopped before the first server's destructor removes the folder.
    ServerProcess again({.speed = 20, .data_dir = dir});
    ApiClient d(again.port());
    ASSERT_EQ(d.login("executor", "test-password").status, 200);
    bool found = false;
    for (const auto& t : d.list("/api/tests?status=%E5%85%A8%E9%83%A8&page=1&page_size=50", "tests"))
      if (t["test_id"] == test_id) {
        found = true;
        EXPECT_NE(t["status"], "running") << "interrupted work is not left running";
      }
    EXPECT_TRUE(found);
  }
  std::filesystem::remove_all(dir);
}

// A row the stream cannot read (here sequence numbers stored as blobs, as a damaged or
// hand-edited database could hold) fails inside the stream's callback: that stream ends with an
// "error" event, and the server goes on answering and stops cleanly.
TEST(Streams, AFailureInsideAStreamEndsThatStreamWithAnErrorNotTheServer) {
  // Uses its own server, because the test damages the database.
  ServerProcess server({.speed = 20});
  ApiClient c(server.port());
  ASSERT_EQ(c.login("executor", "test-password").status, 200);
  // A second connection to the file the running server is using, so the damage is done while it
  // serves.
  devserver::Db db((server.data_dir() / "devserver.sqlite3").string());
  const std::string trace = c.get("/api/traces?status=done&limit=1").json()[0]["trace_id"];
  // A finished evaluation: its progress is all written, whereas a running one may not have
  // written its first step yet.
  std::string eval;
  for (const auto& session : c.list("/api/eval-agent/sessions?limit=50", "sessions"))
    if (session["status"] == "done") {
      eval = session["eval_id"];
      break;
    }
  ASSERT_FALSE(eval.empty());

  // Each statement takes the id as its only parameter; for progress rows it is appended to
  // "eval:", so an id of e1 selects the owner "eval:e1". The trace path needs after=0, since a
  // finished trace otherwise sends only its end and would not reach the damaged rows.
  const struct {
    const char* name;
    const char* damage;
    std::string id;
    std::string path;
  } cases[] = {
      {"trace", "UPDATE events SET sequence = CAST(sequence AS BLOB) WHERE trace_id = ?", trace,
       "/api/traces/" + trace + "/stream?after=0"},
      {"evaluation", "UPDATE progress SET seq = CAST(seq AS BLOB) WHERE owner = 'eval:' || ?", eval,
       "/api/eval-agent/sessions/" + eval + "/stream"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // At least one row must change, or the case would pass through undamaged data.
    ASSERT_GT(db.run(k.damage, {k.id}), 0);
    StreamResult s = c.stream(k.path);
    // The response has already begun when the read fails, so the failure shows in the last event
    // and not in the status.
    EXPECT_EQ(s.status, 200);
    ASSERT_FALSE(s.events.empty()) << "the stream broke off without a closing event: " << s.raw;
    EXPECT_EQ(s.events.back()["type"], "error") << s.raw;
    EXPECT_TRUE(s.events.back()["message"].is_string());
    EXPECT_EQ(c.get("/api/stats/overview").status, 200) << "the server still answers";
  }
  // The failed streams must not keep the server from exiting normally.
  EXPECT_EQ(server.stop(), 0);
}
