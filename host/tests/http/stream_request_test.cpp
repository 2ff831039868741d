// stream_request against real loopback servers: the call's answer, the sse_chunk/sse_end events
// and their order, block by block.

#include <gmock/gmock.h>

#include <condition_variable>
#include <cstdio>
#include <future>

#include "commands_fixture.hpp"
#include "support/scripted_server.hpp"

namespace vantor::http {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// The head ends with its own blank line and holds no body bytes, so a test can send it alone and
// hold back the first chunk for as long as it needs. A body sent after it is complete only once a
// zero-size chunk, "0\r\n\r\n", has gone out.
constexpr std::string_view event_stream_head =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

// Frames the bytes as one HTTP chunk: length in hex, CRLF, bytes, CRLF. "data: 1\n\n" is 9 bytes
// long and becomes "9\r\ndata: 1\n\n\r\n". An empty argument would give "0\r\n\r\n", which ends
// the body, so a block must hold at least one byte.
std::string chunk(std::string_view bytes) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  return size + std::string(bytes) + "\r\n";
}

Json stream_args(const std::string& path, const std::string& stream_id) {
  return {{"request", {{"path", path}, {"stream_id", stream_id}}}};
}

// The tests compare payloads as strings, so key order counts: OrderedJson dumps the keys as
// inserted, stream_id first.
std::string chunk_event(const std::string& stream_id, const std::string& text) {
  return OrderedJson{{"stream_id", stream_id}, {"chunk", text}}.dump();
}

std::string end_event(const std::string& stream_id) {
  return OrderedJson{{"stream_id", stream_id}, {"ok", true}}.dump();
}

std::string failed_end_event(const std::string& stream_id, const std::string& error) {
  return OrderedJson{{"stream_id", stream_id}, {"ok", false}, {"error", error}}.dump();
}

// Joins name and payload so that one matcher checks the kind, content and order of the events
// together.
std::vector<std::string> payloads(const std::vector<testing::Event>& events) {
  std::vector<std::string> texts;
  for (const auto& e : events) texts.push_back(e.name + " " + e.payload);
  return texts;
}

struct Block {
  std::string bytes;
  // This is a running total for the whole stream, not the number this block adds. A block that
  // only extends a held-back character repeats the total of the block before it.
  std::size_t events_after;  // events the client has sent once this block is through
};

struct RelayCase {
  std::string name;
  std::vector<Block> blocks;
  // The expected text of each sse_chunk, in order. Their number can differ from that of the
  // blocks, because an unfinished character is held back until a later block or the end of the
  // body.
  std::vector<std::string> chunks;
};

// GoogleTest calls this to print a parameter, so a failure shows the case's name and not its raw
// bytes.
void PrintTo(const RelayCase& c, std::ostream* os) { *os << c.name; }

class RelayTest : public CommandsTest, public ::testing::WithParamInterface<RelayCase> {};

TEST_P(RelayTest, RelaysEachBlockAsOneChunkThenEnds) {
  // Declared before the server, so it is destroyed after it and the reference in the handler stays
  // valid as long as the server exists.
  testing::ReplyProbe probe;
  testing::ScriptedServer peer([&](testing::Connection& c) {
    c.read_request();
    c.send(event_stream_head);
    probe.wait();  // the call is answered before any of the body exists
    for (const Block& block : GetParam().blocks) {
      c.send(chunk(block.bytes));
      // Waiting here keeps two blocks from reaching the client in one read, which would merge
      // their events. In the split-character case the block "\x98" adds no event, so this returns
      // at once and the last two blocks may travel together; the text they yield is the same
      // either way.
      events_.wait_for(block.events_after);
    }
    c.send("0\r\n\r\n");
  });
  use_server(peer.url());

  start("stream_request", stream_args("/events", "s1"), probe);

  EXPECT_EQ(probe.wait().text, "null");
  std::vector<std::string> expected;
  for (const auto& text : GetParam().chunks) expected.push_back("sse_chunk " + chunk_event("s1", text));
  expected.push_back("sse_end " + end_event("s1"));
  // The whole list is compared, so a missing chunk, a wrong order or an sse_end ahead of the last
  // chunk fails the test.
  EXPECT_THAT(payloads(events_.wait_for(expected.size())), ElementsAreArray(expected));
}

// In the split case "a\xF0\x9F" yields "a" and holds two bytes back, "\x98" yields nothing, and
// "\x80" completes the character, which goes out together with "b". In the incomplete case the
// held "\xE2\x82" can only be judged when the body ends, so its replacement is a chunk of its own
// before sse_end. "\xFF" can start no character and is replaced at once.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RelayTest,
    ::testing::Values(RelayCase{"ThreeBlocks",
                                {{"data: 1\n\n", 1}, {"data: 2\n\n", 2}, {"data: 3\n\n", 3}},
                                {"data: 1\n\n", "data: 2\n\n", "data: 3\n\n"}},
                      RelayCase{"CharacterSplitOverBlocksArrivesWhole",
                                {{"a\xF0\x9F", 1},
                                 {"\x98", 1},
                                 {"\x80"
                                  "b",
                                  2}},
                                {"a",
                                 "\xF0\x9F\x98\x80"
                                 "b"}},
                      RelayCase{"IncompleteCharacterAtTheEnd", {{"x\xE2\x82", 1}}, {"x", "\xEF\xBF\xBD"}},
                      RelayCase{"InvalidBytesReplaced", {{"\xFFok", 1}}, {"\xEF\xBF\xBDok"}}),
    [](const auto& test) { return test.param.name; });

struct RefusedCase {
  std::string name;
  std::string response;
  std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedStatusTest : public CommandsTest, public ::testing::WithParamInterface<RefusedCase> {};

// An error status still resolves the call with "null". The failure shows only in the sse_end
// event, and no sse_chunk may come before it, even though the answer has a body.
TEST_P(RefusedStatusTest, EndsWithTheStatusAndBodyAndResolves) {
  testing::ScriptedServer peer([](testing::Connection& c) {
    c.read_request();
    c.send(GetParam().response);
  });
  use_server(peer.url());

  auto answer = call("stream_request", stream_args("/events", "s1"));

  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  EXPECT_THAT(payloads(events_.wait_for(1)), ElementsAre("sse_end " + failed_end_event("s1", GetParam().error)));
}

// UnreadableBody announces ten bytes and delivers two. The status is still reported, but the part
// that did arrive is dropped: the error is "HTTP 500: " with nothing after it, not "HTTP 500: ab".
INSTANTIATE_TEST_SUITE_P(
    Statuses, RefusedStatusTest,
    ::testing::Values(RefusedCase{"Unauthorized", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 12\r\n\r\nunauthorized",
                                  "HTTP 401: unauthorized"},
                      RefusedCase{"NotFound", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
                                  "HTTP 404: not found"},
                      RefusedCase{"UnreadableBody", "HTTP/1.1 500 Oops\r\nContent-Length: 10\r\n\r\nab", "HTTP 500: "}),
    [](const auto& test) { return test.param.name; });

// Unlike an error status, a failed connection is reported twice: by an sse_end event and by the
// failed call itself.
TEST_F(CommandsTest, UnreachableServerEndsTheStreamThenFailsTheCall) {
  use_server(testing::closed_port_url());

  auto answer = call("stream_request", stream_args("/events", "s1"));

  auto events = events_.all();  // sent before the call was answered
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "sse_end");
  auto end = Json::parse(events[0].payload);
  std::string error = end.value("error", "");
  // This has to be an ASSERT, since the last check cuts the prefix off by its length.
  ASSERT_THAT(error, StartsWith("连接失败: "));
  EXPECT_EQ(events[0].payload, failed_end_event("s1", error));
  EXPECT_FALSE(answer.ok);
  // Both messages carry the same detail behind different prefixes. The length is counted in bytes,
  // as substr needs: four characters of three bytes each plus ": " make 14.
  EXPECT_EQ(answer.text, "流式请求连接失败: " + error.substr(std::string_view("连接失败: ").size()));
}

struct BrokenCase {
  std::string name;
  bool server_drops;  // else it stalls until the overall limit
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenStreamTest : public CommandsTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenStreamTest, EndsWithAReadErrorAfterWhatArrived) {
  testing::ScriptedServer peer([&](testing::Connection& c) {
    c.read_request();
    c.send(std::string(event_stream_head) + chunk("partial"));
    // Makes sure "partial" was relayed before the stream breaks, so that the error can only be the
    // second event.
    events_.wait_for(1);
    // Neither branch sends the zero-size chunk, so the body stays incomplete. read_head keeps the
    // connection open without sending more, which leaves the overall limit to end the stream.
    if (GetParam().server_drops)
      c.close();
    else
      c.read_head();
  });
  // The connect limit is far above the overall one, so a stalled body runs into the 500ms.
  use_server(peer.url(), testing::new_client({.connect = 10s, .total = 500ms}));

  EXPECT_EQ(call("stream_request", stream_args("/events", "s1")).text, "null");

  auto events = events_.wait_for(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, chunk_event("s1", "partial"));
  EXPECT_EQ(events[1].name, "sse_end");
  auto end = Json::parse(events[1].payload);
  EXPECT_EQ(end["ok"], false);
  // Only the prefix is fixed, because the two kinds of break may be worded differently after it.
  EXPECT_THAT(end["error"].get<std::string>(), StartsWith("流读取错误: "));
}

INSTANTIATE_TEST_SUITE_P(Breaks, BrokenStreamTest,
                         ::testing::Values(BrokenCase{"ServerDrops", true}, BrokenCase{"OverallLimit", false}),
                         [](const auto& test) { return test.param.name; });

TEST_F(CommandsTest, StreamPathGoesOutInTheParsersForm) {
  testing::RecordedRequests received;
  testing::ScriptedServer peer([&](testing::Connection& c) {
    received.add(c.read_request());
    c.send(std::string(event_stream_head) + chunk("data: {}\n\n") + "0\r\n\r\n");
  });
  use_server(peer.url());
  testing::ReplyProbe probe;
  start("stream_request", stream_args("//double?q=a b&t=\t例", "s1"), probe);
  EXPECT_EQ(probe.wait().text, "null");
  EXPECT_THAT(payloads(events_.wait_for(2)),
              ElementsAre("sse_chunk " + chunk_event("s1", "data: {}\n\n"), "sse_end " + end_event("s1")));
  ASSERT_EQ(received.all().size(), 1u);
  // The leading "//" stays part of the path and is not taken for the start of a host name. The
  // space becomes %20, the tab vanishes, and the last character becomes its three UTF-8 bytes, E4
  // BE 8B, percent-encoded.
  EXPECT_THAT(received.all()[0], StartsWith("GET //double?q=a%20b&t=%E4%BE%8B HTTP/1.1\r\n"));
}

TEST_F(CommandsTest, StreamOutlivesTheReplacementOfItsClient) {
  testing::ReplyProbe probe;
  // Holds the body back until the client has been replaced, so the "after" chunk must travel over
  // a stream whose client is no longer the current one.
  std::promise<void> replaced;
  testing::ScriptedServer peer([&](testing::Connection& c) {
    c.read_request();
    c.send(event_stream_head);
    replaced.get_future().wait();
    c.send(chunk("after") + "0\r\n\r\n");
  });
  use_server(peer.url());
  start("stream_request", stream_args("/events", "s1"), probe);
  EXPECT_EQ(probe.wait().text, "null");

  state().replace_client(testing::new_client());  // the stream now holds the old client's only copy
  replaced.set_value();

  EXPECT_THAT(payloads(events_.wait_for(2)),
              ElementsAre("sse_chunk " + chunk_event("s1", "after"), "sse_end " + end_event("s1")));
}

TEST_F(CommandsTest, ConcurrentStreamsKeepTheirIdsApart) {
  std::mutex lock;
  std::condition_variable arrived;
  int open = 0;
  testing::ScriptedServer peer([&](testing::Connection& c) {
    std::string request = c.read_request();
    std::string name = request.substr(5, 1);  // "GET /a ..." -> "a"
    {
      std::unique_lock held(lock);
      ++open;
      arrived.notify_all();
      // The wait releases the lock, which lets the other handler count itself in. The 60s bound
      // keeps the test from hanging if the second stream never opens.
      arrived.wait_for(held, 60s, [&] { return open == 2; });  // both streams run at once
    }
    c.send(std::string(event_stream_head) + chunk(name + "1"));
    c.send(chunk(name + "2") + "0\r\n\r\n");
  });
  use_server(peer.url());

  testing::ReplyProbe first, second;
  start("stream_request", stream_args("/a", "A"), first);
  start("stream_request", stream_args("/b", "B"), second);
  EXPECT_EQ(first.wait().text, "null");
  EXPECT_EQ(second.wait().text, "null");

  std::map<std::string, std::vector<std::string>> by_stream;
  // Two streams with two chunks and one end event each make six.
  for (const auto& event : events_.wait_for(6)) {
    auto payload = Json::parse(event.payload);
    // Events of the two streams may interleave freely, so they are grouped by id and only the
    // order within a stream is checked. The text comes from the path and the id from the
    // arguments, so a mix-up would show as "a1" under "B".
    by_stream[payload["stream_id"]].push_back(payload.contains("chunk") ? payload["chunk"].get<std::string>()
                                                                        : "end " + payload["ok"].dump());
  }
  EXPECT_THAT(by_stream["A"], ElementsAre("a1", "a2", "end true"));
  EXPECT_THAT(by_stream["B"], ElementsAre("b1", "b2", "end true"));
}

}  // namespace
}  // namespace vantor::http
