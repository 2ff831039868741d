// The window's backend against the fake runtime of fake_runtime/: what it asks of the view, what
// it serves on the console's origin, and what of the page it lets through.
#include <winsock2.h>
// The rest of Windows after Winsock, as the loopback server's header needs.
#include <windows.h>
// After Windows, which it builds on.
#include <WebView2.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "fake_runtime/fake_runtime.h"
#include "http/http_commands.hpp"
#include "net/network.hpp"
#include "platform/args.hpp"
#include "platform/assets.hpp"
#include "platform/webview_app.hpp"
#include "platform/windows/wide_text.hpp"
#include "state/app_state.hpp"
#include "support/httplib_server.hpp"
#include "support/inflate.hpp"
#include "support/probes.hpp"

namespace vantor::platform {
namespace {

const std::wstring kConsole = L"https://vantor.example";

std::string utf8(const wchar_t* text) { return text ? win32::utf8(text) : std::string(); }
std::wstring wide(const std::string& text) { return win32::wide(text); }

// Runs this thread's messages until `done` says so; false after ten seconds.
bool turn_until(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

std::size_t posted_count() {
  std::size_t count = 0;
  while (fake_posted(count)) ++count;
  return count;
}

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_reset(S_OK);
    dispatcher_.add({{"echo", [](const Json& args) { return check_args("echo", args, {}); },
                      [](const Json& args, Reply reply) { reply.resolve(args); }},
                     // A body long enough to be kept in the host and fetched by its address.
                     {"long", [](const Json& args) { return check_args("long", args, {}); },
                      [](const Json&, Reply reply) {
                        reply.resolve_with_body({{"status", 200}}, "塔" + std::string(200 * 1024, 'b'));
                      }}});
  }

  // Runs the program's window with the fake view; `scenario` runs where the setup step would,
  // and the window is closed after it.
  void run(const std::function<void(WebViewApp&)>& scenario, const std::function<void(AppSpec&)>& adjust = {}) {
    AppSpec spec;
    spec.name = "vantor";
    spec.version = "0.2.4";
    spec.window.title = "塔霖";
    if (adjust) adjust(spec);
    WebViewApp app(spec, dispatcher_, pool_);
    bool ran = app.run([&] {
      scenario(app);
      DestroyWindow(fake_parent());
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(std::string(fake_log()).find("unimplemented"), std::string::npos) << fake_log();
  }

  // The secret the injected script signs with.
  static std::string secret() {
    std::smatch found;
    std::string script = utf8(fake_script(0));
    return std::regex_search(script, found, std::regex("const token = \"([0-9a-f]{32})\"")) ? found[1].str() : "";
  }

  // The page posts a call numbered `number`; the host's answer is the next web message.
  static std::string call(const std::string& number, const std::string& text) {
    std::size_t before = posted_count();
    fake_page_message(wide("c" + number + " " + text).c_str());
    if (!turn_until([&] { return posted_count() > before; })) return "(no answer)";
    return utf8(fake_posted(before));
  }

  Dispatcher dispatcher_;
  WorkerPool pool_{2};
};

TEST_F(BackendTest, SetsUpTheViewBeforeTheConsoleLoadsInAWindowOfTheLogicalSize) {
  run([](WebViewApp&) {
    std::string log = fake_log();
    // Each step in this order: the console's origin is served and its script injected before the
    // first navigation.
    std::size_t at = 0;
    for (const char* step :
         {"CreateCoreWebView2EnvironmentWithOptions browser=(null) user_data=", "CreateCoreWebView2Controller",
          "put_IsZoomControlEnabled 0", "put_IsStatusBarEnabled 0", "put_AllowExternalDrop 0",
          "AddScriptToExecuteOnDocumentCreated", "add_WebMessageReceived", "add_ContentLoading",
          "AddWebResourceRequestedFilter https://vantor.example/* 0", "add_WebResourceRequested",
          "Navigate https://vantor.example/index.html", "put_IsVisible 1"}) {
      std::size_t found = log.find(step, at);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << log;
      at = found;
    }
    EXPECT_NE(log.find("\\com.tarnix.vantor\\WebView2 options=none"), std::string::npos) << log;
    EXPECT_NE(log.find("put_AreDevToolsEnabled 0"), std::string::npos) << log;

    // 1440 × 900 logical pixels, which are physical ones at Wine's 96 dots per inch; the view
    // fills it.
    HWND window = fake_parent();
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, 1440);
    EXPECT_EQ(client.bottom - client.top, 900);
    EXPECT_NE(log.find("put_Bounds 1440x900"), std::string::npos) << log;
    wchar_t title[16] = {};
    GetWindowTextW(window, title, 16);
    EXPECT_EQ(utf8(title), "塔霖");

    // Never smaller than 1024 × 700, and the view follows.
    SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_GE(client.right - client.left, 1024);
    EXPECT_GE(client.bottom - client.top, 700);
    EXPECT_NE(std::string(fake_log())
                  .find("put_Bounds " + std::to_string(client.right - client.left) + "x" +
                        std::to_string(client.bottom - client.top)),
              std::string::npos);
  });
  EXPECT_NE(std::string(fake_log()).find("Close"), std::string::npos) << "the view outlived its window";
}

TEST_F(BackendTest, ServesEveryEmbeddedFileUnpackedWithItsContentType) {
  run([](WebViewApp&) {
    ASSERT_FALSE(embedded_assets().empty());
    for (const EmbeddedAsset& asset : embedded_assets()) {
      SCOPED_TRACE(std::string(asset.path));
      FakeResponse response = fake_request((kConsole + wide(std::string(asset.path))).c_str(), nullptr);
      EXPECT_EQ(response.status, 200);
      EXPECT_NE(utf8(response.headers).find("Content-Type: " + std::string(asset.content_type)), std::string::npos)
          << utf8(response.headers);
      EXPECT_EQ(std::string(response.body, response.size), unpack_asset(asset).value_or("(damaged)"));
    }
    struct Case {
      const wchar_t* path;
      int status;
    } cases[] = {
        {L"/", 200},                      // the entry document
        {L"/index.html?from=test", 200},  // a query names the same file
        {L"/index.html#/traces", 200},
        {L"/missing.js", 404},
        {L"/__reply/00000000000000000000000000000000", 404},  // no such body
    };
    for (const Case& c : cases) {
      EXPECT_EQ(fake_request((kConsole + c.path).c_str(), nullptr).status, c.status) << utf8(c.path);
    }
  });
}

TEST_F(BackendTest, AnswersSignedCallsOfTheConsoleByTheirNumberAndRefusesEveryOtherDocument) {
  run([](WebViewApp&) {
    std::string token = secret();
    ASSERT_EQ(token.size(), 32u) << utf8(fake_script(0));
    std::string echo = R"({"command":"echo","args":{"a":1}})";
    const std::string refused = "0refused: the page is not the console";
    struct Case {
      const char* what;
      const wchar_t* document;
      BOOL error_page;
      std::string message;
      std::string reply;
    } cases[] = {
        {"the console, signed", L"https://vantor.example/index.html", FALSE, token + echo, R"(1{"a":1})"},
        {"the console, unsigned", L"https://vantor.example/index.html", FALSE, echo, refused},
        {"the console, a wrong secret", L"https://vantor.example/index.html", FALSE, std::string(32, '0') + echo,
         refused},
        {"another origin", L"https://elsewhere.example/index.html", FALSE, token + echo, refused},
        {"an origin that only begins like the console's", L"https://vantor.example.net/index.html", FALSE, token + echo,
         refused},
        {"the view's error page under the console's address", L"https://vantor.example/index.html", TRUE, token + echo,
         refused},
    };
    for (const Case& c : cases) {
      fake_commit(c.document, c.error_page);
      EXPECT_EQ(call("17", c.message), "r17 " + c.reply) << c.what;
    }
    // Calls overlap: each answer carries its own number.
    fake_commit(L"https://vantor.example/index.html", FALSE);
    std::size_t before = posted_count();
    fake_page_message(wide("c1 " + token + R"({"command":"echo","args":{"n":1}})").c_str());
    fake_page_message(wide("c2 " + token + R"({"command":"echo","args":{"n":2}})").c_str());
    ASSERT_TRUE(turn_until([&] { return posted_count() >= before + 2; }));
    std::string first = utf8(fake_posted(before)), second = utf8(fake_posted(before + 1));
    if (first > second) std::swap(first, second);
    EXPECT_EQ(first, R"(r1 1{"n":1})");
    EXPECT_EQ(second, R"(r2 1{"n":2})");
  });
}

TEST_F(BackendTest, DeliversEventsToTheListeningConsoleOnlyAsOneMessagePerBatch) {
  run([](WebViewApp& app) {
    std::string token = secret();
    fake_commit(L"https://vantor.example/index.html", FALSE);
    app.events().emit("sse_chunk", {{"stream_id", "s"}, {"chunk", "early"}});
    // The page says it listens: the event kept until then comes, beside the handshake's reply.
    fake_page_message(wide("c1 " + token + R"({"command":"__ready","args":{}})").c_str());
    ASSERT_TRUE(turn_until([] { return posted_count() >= 2; }));
    std::string delivered = utf8(fake_posted(0)), reply = utf8(fake_posted(1));
    if (delivered.starts_with("r1 ")) std::swap(delivered, reply);
    EXPECT_EQ(reply, "r1 1null");
    EXPECT_EQ(delivered, R"(f__vantorDeliver [["sse_chunk",{"stream_id":"s","chunk":"early"}]])");

    app.events().emit("sse_chunk", {{"stream_id", "s"}, {"chunk", "a"}});
    app.events().emit("sse_end", {{"stream_id", "s"}, {"ok", true}});
    ASSERT_TRUE(turn_until([] { return posted_count() >= 3; }));
    EXPECT_EQ(
        utf8(fake_posted(2)),
        R"(f__vantorDeliver [["sse_chunk",{"stream_id":"s","chunk":"a"}],["sse_end",{"stream_id":"s","ok":true}]])");

    // A followed link: nothing more reaches the view, which shows another's document.
    fake_commit(L"https://elsewhere.example/", FALSE);
    app.events().emit("update_available", {{"version", "9.9.9"}});
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    turn_until([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(posted_count(), 3u) << utf8(fake_posted(3));
  });
}

TEST_F(BackendTest, ServesAKeptReplyBodyOnceAndNeverToAnotherOrigin) {
  run([](WebViewApp&) {
    std::string token = secret();
    fake_commit(L"https://vantor.example/index.html", FALSE);
    std::string reply = call("5", token + R"({"command":"long","args":{}})");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(reply, found,
                                 std::regex(R"(r5 3\{"status":200\}\n(https://vantor\.example/__reply/[0-9a-f]{32}))")))
        << reply.substr(0, 200);
    std::wstring address = wide(found[1].str());

    EXPECT_EQ(fake_request(address.c_str(), L"https://elsewhere.example").status, 404);
    FakeResponse response = fake_request(address.c_str(), kConsole.c_str());
    ASSERT_EQ(response.status, 200);
    EXPECT_NE(utf8(response.headers).find("Content-Type: application/octet-stream"), std::string::npos);
    std::string expected = "塔" + std::string(200 * 1024, 'b');
    EXPECT_EQ(testing_support::inflated(std::string(response.body, response.size), expected.size()), expected);
    EXPECT_EQ(fake_request(address.c_str(), kConsole.c_str()).status, 404) << "served twice";
  });
}

TEST_F(BackendTest, NeverOpensANewWindowAndRefusesTheMachinesFiles) {
  run([](WebViewApp&) {
    fake_commit(L"https://vantor.example/index.html", FALSE);
    // Every request for a new window is handled by the host: the view opens none of its own.
    for (const wchar_t* uri : {L"https://example.com/", L"mailto:ops@example.com", L"javascript:alert(1)",
                               L"file:///C:/windows/win.ini", L"vantor://app/index.html"})
      EXPECT_TRUE(fake_new_window(uri)) << utf8(uri);

    struct Case {
      const wchar_t* uri;
      BOOL cancelled;
    } cases[] = {
        {L"file:///C:/windows/win.ini", TRUE},
        {L"FILE:///C:/windows/win.ini", TRUE},
        {L"https://vantor.example/index.html", FALSE},
        {L"https://elsewhere.example/", FALSE},
    };
    for (const Case& c : cases)
      EXPECT_EQ(fake_navigation(c.uri, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT), c.cancelled) << utf8(c.uri);
  });
}

// The runtime's own back and forward (the mouse's X buttons, Alt+← and Alt+→) move through the
// history only while the console is shown, as the side buttons do on Linux.
TEST_F(BackendTest, MovesThroughTheHistoryOnlyFromTheConsole) {
  run([](WebViewApp&) {
    struct Case {
      const char* what;
      const wchar_t* shown;
      BOOL error_page;
      COREWEBVIEW2_NAVIGATION_KIND kind;
      BOOL cancelled;
    } cases[] = {
        {"back or forward from the console", L"https://vantor.example/index.html#/traces", FALSE,
         COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD, FALSE},
        {"back or forward from a followed link's page", L"https://elsewhere.example/", FALSE,
         COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD, TRUE},
        {"back or forward from a page that only begins like the console's", L"https://vantor.example.net/", FALSE,
         COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD, TRUE},
        {"back or forward from the view's error page", L"https://vantor.example/index.html", TRUE,
         COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD, TRUE},
        // A foreign page still follows its own links and reloads: only the history is the console's.
        {"a link from a followed link's page", L"https://elsewhere.example/", FALSE,
         COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT, FALSE},
        {"a reload of a followed link's page", L"https://elsewhere.example/", FALSE,
         COREWEBVIEW2_NAVIGATION_KIND_RELOAD, FALSE},
    };
    for (const Case& c : cases) {
      fake_commit(c.shown, c.error_page);
      EXPECT_EQ(fake_navigation(L"https://vantor.example/index.html", c.kind), c.cancelled) << c.what;
    }
  });
}

TEST_F(BackendTest, OpensTheViewToAutomationOnlyWhenAskedTo) {
  // The script the console loads, which automated tests may ask to be refused.
  std::wstring script;
  for (const EmbeddedAsset& asset : embedded_assets())
    if (asset.path.starts_with("/assets/") && asset.path.ends_with(".js")) script = wide(std::string(asset.path));
  ASSERT_FALSE(script.empty());
  struct Case {
    bool automation;
    const char* arguments;  // what the runtime is started with
    int script_status;
  } cases[] = {
      {false, "arguments=(null)", 200},  // the refusal is ignored without automation
      {true, "arguments=--remote-debugging-port=9222", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.automation ? "automation" : "no automation");
    fake_reset(S_OK);
    run(
        [&](WebViewApp&) {
          EXPECT_NE(std::string(fake_log()).find(c.arguments), std::string::npos) << fake_log();
          EXPECT_EQ(fake_request((kConsole + script).c_str(), nullptr).status, c.script_status);
          EXPECT_EQ(fake_request((kConsole + L"/index.html").c_str(), nullptr).status, 200);
        },
        [&](AppSpec& spec) {
          spec.automation = c.automation;
          spec.refused_assets = "/assets/";
        });
  }
}

// The request commands as the program wires them, called by the fake page through the view,
// against a loopback server.
TEST_F(BackendTest, CarriesHttpRequestsAndStreamsBetweenThePageAndALoopbackServer) {
  auto unproxied = testing::without_proxies();
  const std::string long_body = "塔" + std::string(300 * 1024, 'b');
  const std::vector<std::string> blocks = {"data: {\"type\":\"a\"}\n\n", "data: {\"type\":\"b\"}\n\n",
                                           "data: {\"type\":\"end\"}\n\n"};
  testing::HttplibServer server;
  server.server.Get("/short", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("short", "text/plain");
  });
  server.server.Get("/long", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(long_body, "application/json");
  });
  server.server.Get("/events", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/event-stream", [&](std::size_t offset, httplib::DataSink& sink) {
      for (const std::string& block : blocks) sink.write(block.data(), block.size());
      sink.done();
      return offset == 0;
    });
  });
  net::Network network;
  state::AppState app_state(testing::new_client(), server.url());

  run([&](WebViewApp& app) {
    dispatcher_.add(http::http_commands(app_state, network, app.events()));
    std::string token = secret();
    fake_commit(L"https://vantor.example/index.html", FALSE);
    ASSERT_EQ(call("1", token + R"({"command":"__ready","args":{}})"), "r1 1null");

    // A short body comes inside its reply, after the rest of the response.
    std::string reply = call("2", token + R"({"command":"http_request","args":{"request":{"path":"/short"}}})");
    EXPECT_TRUE(reply.starts_with(R"(r2 2{"status":200,"headers":{)")) << reply;
    EXPECT_TRUE(reply.ends_with("}\nshort")) << reply;

    // A long one is fetched from its one-time address, deflated.
    reply = call("3", token + R"({"command":"http_request","args":{"request":{"path":"/long"}}})");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(
        reply, found, std::regex(R"(r3 3\{"status":200,.*\}\n(https://vantor\.example/__reply/[0-9a-f]{32}))")))
        << reply.substr(0, 300);
    FakeResponse fetched = fake_request(wide(found[1].str()).c_str(), nullptr);
    ASSERT_EQ(fetched.status, 200);
    EXPECT_EQ(testing_support::inflated(std::string(fetched.body, fetched.size), long_body.size()), long_body);

    // A stream: the call answers null, its body comes as events in batches, the end last.
    std::size_t before = posted_count();
    fake_page_message(
        wide("c4 " + token + R"({"command":"stream_request","args":{"request":{"path":"/events","stream_id":"s1"}}})")
            .c_str());
    std::string chunks, replies;
    bool ended = false;
    ASSERT_TRUE(turn_until([&] {
      for (; fake_posted(before); ++before) {
        std::string message = utf8(fake_posted(before));
        if (message.starts_with("r4 ")) {
          replies += message;
          continue;
        }
        EXPECT_TRUE(message.starts_with("f__vantorDeliver ")) << message;
        EXPECT_FALSE(ended) << "an event after the end: " << message;
        if (!message.starts_with("f__vantorDeliver ")) continue;
        for (const auto& event : Json::parse(message.substr(std::strlen("f__vantorDeliver ")))) {
          if (event[0] == "sse_chunk") chunks += event[1]["chunk"].get<std::string>();
          if (event[0] == "sse_end") {
            EXPECT_EQ(event[1].dump(), R"({"ok":true,"stream_id":"s1"})");
            ended = true;
          }
        }
      }
      return ended && !replies.empty();
    })) << chunks;
    EXPECT_EQ(replies, "r4 1null");
    EXPECT_EQ(chunks, blocks[0] + blocks[1] + blocks[2]);
  });
}

}  // namespace
}  // namespace vantor::platform
