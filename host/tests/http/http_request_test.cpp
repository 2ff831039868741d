// http_request against real loopback servers: what goes out, what comes back, how it fails, and
// the login session that lives in the shared client.

#include <gmock/gmock.h>

#include "commands_fixture.hpp"
#include "net/ascii.hpp"
#include "support/httplib_server.hpp"
#include "support/scripted_server.hpp"

namespace vantor::http {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Puts the page's record under the `request` key that the command expects. The nested braces make
// a JSON object because the inner pair starts with a string.
Json request_args(Json request) { return {{"request", std::move(request)}}; }

// One request as the page describes it, with the text that has to appear, or must not appear, in
// the raw bytes the server reads.
struct OutgoingCase {
  std::string name;
  std::string address_suffix;  // appended to the server's own address
  std::string request;         // JSON text
  // Matched byte for byte, letter case included. That is why rows write `content-type` for the
  // header the command adds itself and `Content-Type` for the one the page gave.
  std::vector<std::string> present;
  std::vector<std::string> absent;  // compared without regard to letter case
};

void PrintTo(const OutgoingCase& c, std::ostream* os) { *os << c.name; }

class OutgoingTest : public CommandsTest, public ::testing::WithParamInterface<OutgoingCase> {};

// Looks at the raw request instead of a parsed one, so the request line, the header spelling and
// the body bytes are all open to checking.
TEST_P(OutgoingTest, SendsTheRequestThePageDescribed) {
  testing::RecordedRequests received;
  testing::ScriptedServer peer([&](testing::Connection& c) {
    // Stored before the answer is sent, so the list is already filled when `call()` returns.
    received.add(c.read_request());
    // A 204 has no body, so the client needs no length and does not wait for more.
    c.send("HTTP/1.1 204 No Content\r\n\r\n");
  });
  // Address and path are simply joined: the suffix "/" and the path "/x" go out as "//x".
  use_server(peer.url() + GetParam().address_suffix);

  auto answer = call("http_request", request_args(Json::parse(GetParam().request)));

  ASSERT_TRUE(answer.ok) << answer.text;
  // Exactly one request may arrive, so a silent resend would fail here. It has to be an ASSERT
  // because the next line reads element 0.
  ASSERT_EQ(received.all().size(), 1u);
  std::string sent = received.all()[0];
  for (const auto& text : GetParam().present) EXPECT_THAT(sent, HasSubstr(text));
  for (const auto& text : GetParam().absent) EXPECT_THAT(net::lower_case(sent), Not(HasSubstr(net::lower_case(text))));
}

// The JSON escapes in the raw strings are decoded by `Json::parse`, so `\t` and `\n` reach the
// command as real control characters. The text body abc is sent with its quotes, hence the length
// of 5. Object keys sort by byte, which puts "B" (0x42) before "a" (0x61). With the suffix "/api",
// the path becomes "/api/a/../b/./c"; ".." removes only "a", leaving "/api/b/c". The leading
// "//double" stays a path because it follows an address and cannot be taken for a host.
INSTANTIATE_TEST_SUITE_P(
    Requests, OutgoingTest,
    ::testing::Values(
        OutgoingCase{"MissingMethodIsGet", "", R"({"path":"/x"})", {"GET /x HTTP/1.1\r\n"}, {}},
        OutgoingCase{"MethodUpperCased", "", R"({"path":"/x","method":"patch"})", {"PATCH /x HTTP/1.1\r\n"}, {}},
        OutgoingCase{"NoBodyNoContentType",
                     "",
                     R"({"path":"/x","method":"POST"})",
                     {"POST /x HTTP/1.1\r\n", "Content-Length: 0\r\n"},
                     {"content-type"}},
        OutgoingCase{"TextBodyIsAJsonString",
                     "",
                     R"({"path":"/x","method":"POST","body":"abc"})",
                     {"content-type: application/json\r\n", "Content-Length: 5\r\n", "\r\n\r\n\"abc\""},
                     {}},
        OutgoingCase{"ObjectKeysInByteOrder",
                     "",
                     R"({"path":"/x","method":"PUT","body":{"b":1,"a":[1.5,"é"],"B":null}})",
                     {"\r\n\r\n{\"B\":null,\"a\":[1.5,\"é\"],\"b\":1}"},
                     {}},
        OutgoingCase{"PageContentTypeWins",
                     "",
                     R"({"path":"/x","method":"POST","headers":{"Content-Type":"text/plain"},"body":{"k":1}})",
                     {"Content-Type: text/plain\r\n", "\r\n\r\n{\"k\":1}"},
                     {"application/json"}},
        OutgoingCase{"EmptyPathIsTheAddressItself", "", R"({"path":""})", {"GET / HTTP/1.1\r\n"}, {}},
        OutgoingCase{"SlashesAreNotMerged", "/", R"({"path":"/x"})", {"GET //x HTTP/1.1\r\n"}, {}},
        OutgoingCase{"QueryGoesAsGiven", "", R"({"path":"/x?a=1&b=%20"})", {"GET /x?a=1&b=%20 HTTP/1.1\r\n"}, {}},
        // The URL goes out in the form a browser's parser gives it.
        OutgoingCase{
            "SpacesArePercentEncoded", "", R"({"path":"//double?q=a b"})", {"GET //double?q=a%20b HTTP/1.1\r\n"}, {}},
        OutgoingCase{
            "TabsAndLineBreaksAreDropped", "", R"({"path":"/a\tb\nc?x=1\r\n2"})", {"GET /abc?x=12 HTTP/1.1\r\n"}, {}},
        OutgoingCase{"NonAsciiIsUtf8PercentEncoded",
                     "",
                     R"({"path":"/数据?名=值 ü"})",
                     {"GET /%E6%95%B0%E6%8D%AE?%E5%90%8D=%E5%80%BC%20%C3%BC HTTP/1.1\r\n"},
                     {}},
        OutgoingCase{"QuotesAndAnglesAreEncoded",
                     "",
                     R"({"path":"/\"<x>\"?'<y>'"})",
                     {"GET /%22%3Cx%3E%22?%27%3Cy%3E%27 HTTP/1.1\r\n"},
                     {}},
        OutgoingCase{"DotSegmentsAreResolved", "/api", R"({"path":"/a/../b/./c"})", {"GET /api/b/c HTTP/1.1\r\n"}, {}},
        OutgoingCase{"FragmentStaysBehind", "", R"({"path":"/x?y#frag"})", {"GET /x?y HTTP/1.1\r\n"}, {"frag"}}),
    [](const auto& test) { return test.param.name; });

// One server answer and the reply it should turn into. The reply is compared as text, so key order
// and escaping count as well as the values.
struct ResponseCase {
  std::string name;
  std::string response;  // bytes the server answers with
  std::string answer;    // the exact JSON text the page receives
};

void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class ResponseTest : public CommandsTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(ResponseTest, AnswersStatusHeadersAndBodyText) {
  // `GetParam()` is static, so the script can use it without a capture.
  testing::ScriptedServer peer([](testing::Connection& c) {
    c.read_request();
    c.send(GetParam().response);
  });
  use_server(peer.url());
  auto answer = call("http_request", request_args({{"path", "/"}}));
  // Error statuses such as 404 and 500 also have to arrive as successful answers; only a failed
  // exchange rejects the call.
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, GetParam().answer);
}

// In HeaderMap, names are lower-cased, the later `X-DUP` replaces the value of `X-Dup` but keeps
// its place, and `X-High` is left out because its value is not ASCII. In the invalid UTF-8 row the
// charset is ignored: the lone byte E9 becomes one U+FFFD, and the cut-off sequence F0 9F 98 also
// becomes just one. `content-length` still reports the 9 bytes received, not the length of the
// converted text.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseTest,
    ::testing::Values(
        ResponseCase{"NotFoundIsAResult", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
                     R"({"status":404,"headers":{"content-length":"9"},"body":"not found"})"},
        ResponseCase{"ServerErrorIsAResult", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\nboom",
                     R"({"status":500,"headers":{"content-length":"4"},"body":"boom"})"},
        ResponseCase{
            "HeaderMap",
            "HTTP/1.1 200 OK\r\nX-Dup: one\r\nX-High: caf\xC3\xA9\r\nX-Tab: a\tb\r\nX-DUP: two\r\n"
            "Set-Cookie: a=1\r\nContent-Length: 0\r\n\r\n",
            R"({"status":200,"headers":{"x-dup":"two","x-tab":"a\tb","set-cookie":"a=1","content-length":"0"},"body":""})"},
        ResponseCase{"InvalidUtf8WhateverTheCharset",
                     "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Length: 9\r\n\r\n"
                     "caf\xE9 \xF0\x9F\x98!",
                     "{\"status\":200,\"headers\":{\"content-type\":\"text/plain; charset=iso-8859-1\","
                     "\"content-length\":\"9\"},\"body\":\"caf\xEF\xBF\xBD \xEF\xBF\xBD!\"}"},
        ResponseCase{"ABodyOfNoAnnouncedLengthEndsWithTheConnection",
                     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n\xE5\xA1\x94 and the rest",
                     R"({"status":200,"headers":{"connection":"close"},"body":"塔 and the rest"})"}),
    [](const auto& test) { return test.param.name; });

// One way for the exchange to break. The prefix shows the stage: "请求失败" (request failed) when no
// response was obtained, "读取响应体失败" (reading the response body failed) once the head had arrived.
struct FailureCase {
  std::string name;
  std::optional<testing::ScriptedServer::Script> script;  // none: nothing listens
  net::ClientLimits limits;
  std::string prefix;
  std::string cause;  // part of the client's own text
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public CommandsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, PutsTheClientsErrorAfterItsPrefix) {
  const auto& param = GetParam();
  // Declared outside the condition so that a started server lives until the call has been
  // answered. A row without a script leaves it empty, and the address of a closed port is used
  // instead.
  std::optional<testing::ScriptedServer> peer;
  if (param.script) peer.emplace(*param.script);
  use_server(peer ? peer->url() : testing::closed_port_url(), testing::new_client(param.limits));

  auto answer = call("http_request", request_args({{"path", "/"}}));

  EXPECT_FALSE(answer.ok);
  EXPECT_THAT(answer.text, StartsWith(param.prefix));
  EXPECT_THAT(answer.text, HasSubstr(param.cause));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTest,
    ::testing::Values(FailureCase{"Unreachable", std::nullopt, {}, "请求失败: ", "Couldn't connect"},
                      FailureCase{"BodyCutShort",
                                  [](testing::Connection& c) {
                                    c.read_request();
                                    // Promises 10 bytes and sends 3. The head is complete, so the
                                    // failure belongs to reading the body.
                                    c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
                                  },
                                  {},
                                  "读取响应体失败: ",
                                  "bytes remaining"},
                      FailureCase{"BodyTooSlow",
                                  [](testing::Connection& c) {
                                    c.read_request();
                                    c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
                                    // Waits on the connection to keep it open while 7 bytes are
                                    // still owed, so that the 300 ms total limit is what ends the
                                    // call. If the script returned here, the row would become a
                                    // second BodyCutShort.
                                    c.read_head();
                                  },
                                  {.connect = 10s, .total = 300ms},
                                  "读取响应体失败: ",
                                  "timed out"}),
    [](const auto& test) { return test.param.name; });

// Three headers that must stop the request: a value with a line break, which would otherwise start
// a header of its own, a name with a space, and `Host`, which is well formed but not the page's to
// set.
TEST_F(CommandsTest, BrokenHeaderFailsAtSendWithoutTraffic) {
  testing::ScriptedServer peer([](testing::Connection& c) { c.read_request(); });
  use_server(peer.url());
  for (Json headers :
       {Json{{"X-Note", "a\nInjected: 1"}}, Json{{"Bad Name", "v"}}, Json{{"Host", "elsewhere.example"}}}) {
    auto answer = call("http_request", request_args({{"path", "/"}, {"headers", headers}}));
    EXPECT_FALSE(answer.ok);
    EXPECT_THAT(answer.text, StartsWith("请求失败: invalid HTTP header")) << headers.dump();
  }
  // Checked after the loop, so it covers all three calls.
  EXPECT_EQ(peer.connections(), 0);
}

// No slash is put between address and path. With a server on port 8080, "x/y" would give "8080x"
// as the port, which the URL parser rejects. The error carries the same prefix as a failed send.
TEST_F(CommandsTest, AnAddressTheParserRefusesFailsAtSendWithoutTraffic) {
  testing::ScriptedServer peer([](testing::Connection& c) { c.read_request(); });
  use_server(peer.url());
  // Appended to the address, this path leaves a port that is not a number.
  auto answer = call("http_request", request_args({{"path", "x/y"}}));
  EXPECT_FALSE(answer.ok);
  EXPECT_THAT(answer.text, StartsWith("请求失败: invalid URL: "));
  EXPECT_EQ(peer.connections(), 0);
}

// JSON keys are case-sensitive, so the page can pass both spellings. The server counts header
// lines regardless of case and has to see 2; merging them into a single line would give 1.
// Response headers behave differently, since there the later duplicate wins.
TEST_F(CommandsTest, HeaderNamesDifferingInCaseBothReachTheServer) {
  testing::HttplibServer peer;
  peer.server.Get("/tags", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.get_header_value_count("x-tag")), "text/plain");
  });
  use_server(peer.url());
  auto answer = call("http_request", request_args({{"path", "/tags"}, {"headers", {{"X-Tag", "a"}, {"x-tag", "b"}}}}));
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(Json::parse(answer.text)["body"], "2");
}

// The session cookie is kept by the client and not by the command, so it survives from call to
// call and disappears when the slot gets another client.
TEST_F(CommandsTest, LoginSessionLastsUntilTheClientIsReplaced) {
  testing::HttplibServer peer;
  peer.server.Post("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=s1; Path=/; HttpOnly");
    res.set_content("{}", "application/json");
  });
  peer.server.Get("/vantor-api/me", [](const httplib::Request& req, httplib::Response& res) {
    // Echoes the cookie header, so the body of the answer shows what the client sent, or is empty
    // when it sent none.
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  use_server(peer.url());
  auto cookie_sent = [&] {
    auto answer = call("http_request", request_args({{"path", "/vantor-api/me"}}));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda returning a
    // string does not allow.
    EXPECT_TRUE(answer.ok) << answer.text;
    return Json::parse(answer.text)["body"].get<std::string>();
  };

  EXPECT_EQ(cookie_sent(), "");
  ASSERT_TRUE(call("http_request", request_args({{"path", "/login"}, {"method", "POST"}, {"body", {{"u", "op"}}}})).ok);
  EXPECT_EQ(cookie_sent(), "session=s1");
  // Asked twice to show that sending the cookie does not use it up.
  EXPECT_EQ(cookie_sent(), "session=s1");
  // Swaps the client inside the same state. The commands are not rebuilt, so the next call has to
  // pick up the new client from the slot.
  state().replace_client(testing::new_client());
  EXPECT_EQ(cookie_sent(), "");
}

}  // namespace
}  // namespace vantor::http
