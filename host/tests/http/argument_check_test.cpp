// Calls refused before anything is sent: malformed arguments, and the steps that fail before the
// network (stream flag, empty client slot, method).

#include <gmock/gmock.h>

#include "commands_fixture.hpp"
#include "support/httplib_server.hpp"
#include "support/scripted_server.hpp"

namespace vantor::http {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// One row of the shape table: a command, its argument text and whether the call should get
// through. `args` is the whole argument object with its outer `request` key, so a row can also
// leave that record out or give it the wrong type.
struct ShapeCase {
  std::string command;
  std::string args;  // JSON text
  bool accepted;
};

// Rows here have no names and the tests are only numbered, so this text is what tells a failing
// row apart.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.command << " " << c.args; }

class ArgumentShapeTest : public CommandsTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ArgumentShapeTest, ChecksTheRequestRecord) {
  // A server that answers everything, so that an accepted call resolves.
  testing::HttplibServer peer;
  // Only GET is answered, which is enough because no accepted row asks for another method.
  peer.server.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  use_server(peer.url());
  const auto& param = GetParam();
  auto answer = call(param.command, Json::parse(param.args));
  if (param.accepted) {
    EXPECT_TRUE(answer.ok) << answer.text;
  } else {
    EXPECT_FALSE(answer.ok);
    // The error names the command and the `request` argument even when the fault lies in a field
    // inside it, as with `{"path":7}`. The rest of the wording is left open.
    EXPECT_THAT(answer.text, AllOf(StartsWith("invalid args"), HasSubstr("for command `" + param.command + "`"),
                                   HasSubstr("`request`")));
  }
}

// An optional field given as null passes like a missing one. `path` may be empty but has to be
// there, header values have to be strings, and only `stream_request` insists on `stream_id`.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ArgumentShapeTest,
    ::testing::Values(
        ShapeCase{"http_request", R"({"request":{"path":"/x"}})", true},
        ShapeCase{"http_request", R"({"request":{"path":"/x","method":null,"headers":null,"body":null}})", true},
        ShapeCase{"http_request", R"({"request":{"path":"","headers":{"a":"b"},"body":[1],"stream":false}})", true},
        ShapeCase{"http_request", R"({})", false}, ShapeCase{"http_request", R"({"request":"/x"})", false},
        ShapeCase{"http_request", R"({"request":{}})", false},
        ShapeCase{"http_request", R"({"request":{"path":7}})", false},
        ShapeCase{"http_request", R"({"request":{"path":"/","method":1}})", false},
        ShapeCase{"http_request", R"({"request":{"path":"/","headers":{"a":1}}})", false},
        ShapeCase{"http_request", R"({"request":{"path":"/","headers":"a: b"}})", false},
        ShapeCase{"http_request", R"({"request":{"path":"/","stream":"yes"}})", false},
        ShapeCase{"stream_request", R"({"request":{"path":"/x","stream_id":"s"}})", true},
        ShapeCase{"stream_request", R"({"request":{"path":"/x"}})", false},
        ShapeCase{"stream_request", R"({"request":{"path":"/x","stream_id":5}})", false},
        ShapeCase{"stream_request", R"({"request":{"stream_id":"s"}})", false}));

// One call that has the right shape but fails in a later step. `request` is only the inner record,
// unlike the full `args` of a shape row. `name` becomes part of the test name, so it has to be
// unique and made of letters, digits or underscores.
struct RefusalCase {
  std::string name;
  std::string command;
  bool has_client;
  std::string request;  // JSON text
  std::string error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public CommandsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, FailsWithoutTrafficOrEvents) {
  // The script never answers: this server is here to count connections.
  testing::ScriptedServer peer([](testing::Connection& c) { c.read_request(); });
  const auto& param = GetParam();
  // The explicit null overrides the default argument of `use_server()` and leaves the client slot
  // empty.
  use_server(peer.url(), param.has_client ? testing::new_client() : nullptr);

  auto answer = call(param.command, {{"request", Json::parse(param.request)}});

  EXPECT_FALSE(answer.ok);
  // Compared whole, so a refused method has to come back exactly as the page wrote it: "options"
  // stays in lower case and "get " keeps its trailing space.
  EXPECT_EQ(answer.text, param.error);
  EXPECT_EQ(peer.connections(), 0);
  // A refused `stream_request` is reported through its reply alone, with no event.
  EXPECT_THAT(events_.all(), IsEmpty());
}

// The first row has no client either, yet expects the stream flag's error: that check has to stay
// ahead of the client lookup.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(RefusalCase{"StreamFlagBeforeAnythingElse", "http_request", false,
                                  R"({"path":"/","stream":true})", "流式请求请用 stream_request command"},
                      RefusalCase{"NoClient", "http_request", false, R"({"path":"/"})", "HTTP client 未初始化"},
                      RefusalCase{"Head", "http_request", true, R"({"path":"/","method":"HEAD"})",
                                  "不支持的 HTTP 方法: HEAD"},
                      RefusalCase{"Options", "http_request", true, R"({"path":"/","method":"options"})",
                                  "不支持的 HTTP 方法: options"},
                      RefusalCase{"TrailingSpaceShown", "http_request", true, R"({"path":"/","method":"get "})",
                                  "不支持的 HTTP 方法: get "},
                      RefusalCase{"StreamNoClient", "stream_request", false, R"({"path":"/","stream_id":"s1"})",
                                  "HTTP client 未初始化"},
                      RefusalCase{"StreamHead", "stream_request", true,
                                  R"({"path":"/","method":"head","stream_id":"s1"})", "不支持的 HTTP 方法: head"}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace vantor::http
