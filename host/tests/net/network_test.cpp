// The shared client's fixed behaviour, seen from real loopback servers through the network thread.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "net/network.hpp"
#include "support/httplib_server.hpp"
#include "support/probes.hpp"
#include "support/scripted_server.hpp"

namespace vantor::net {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;
using vantor::testing::transfer;

Request get(std::string url) { return Request{"GET", std::move(url), {}, std::nullopt}; }

class NetworkTest : public ::testing::Test {
 protected:
  // Member order matters. The proxy settings of the machine running the tests are out of the way
  // before network_ is built, and this member is destroyed only after network_ is gone.
  std::vector<std::unique_ptr<testing::ScopedEnvironment>> environment_ = testing::without_proxies();
  Network network_;
};

TEST_F(NetworkTest, CookiesFromAnswersReturnOnLaterRequestsOfThatClientOnly) {
  testing::HttplibServer peer;
  peer.server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=s1; Path=/");
    // Setting the cookie on a redirect shows that cookies are taken from intermediate answers too,
    // not only from the final one.
    res.set_redirect("/whoami");
  });
  peer.server.Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
    // Echoes the Cookie header, so the body of the answer shows what the client sent; it is empty
    // when there was no cookie.
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });

  auto client = testing::new_client();
  // Copies of a client share one cookie store: the cookie received through client is sent by copy
  // as well, while a separately made client starts without it.
  auto copy = client;
  EXPECT_EQ(transfer(network_, client, get(peer.url() + "/login")).body(), "session=s1")
      << "a cookie set by a redirect answer goes with the redirected request";
  EXPECT_EQ(transfer(network_, copy, get(peer.url() + "/whoami")).body(), "session=s1");
  EXPECT_EQ(transfer(network_, testing::new_client(), get(peer.url() + "/whoami")).body(), "");
}

struct RedirectCase {
  int hops;
  bool arrives;
};

void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.hops << " hops"; }

class RedirectTest : public NetworkTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectTest, FollowsAtMostFiveRedirects) {
  testing::HttplibServer peer;
  // /hop/N redirects to /hop/N-1 until it reaches 0, so N is exactly the number of redirects the
  // client has to follow.
  peer.server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    int left = std::stoi(req.matches[1]);
    if (left == 0)
      res.set_content("arrived", "text/plain");
    else
      res.set_redirect("/hop/" + std::to_string(left - 1));
  });

  auto report = transfer(network_, testing::new_client(), get(peer.url() + "/hop/" + std::to_string(GetParam().hops)));
  if (GetParam().arrives) {
    ASSERT_EQ(report.error, std::nullopt);
    // Guards the dereferences of head below; an EXPECT would carry on and read an empty optional.
    ASSERT_TRUE(report.head);
    EXPECT_EQ(report.head->status, 200);
    // The head must be that of the last answer alone, without header lines left over from the
    // redirects before it.
    EXPECT_THAT(report.head->lines, Not(::testing::Contains(HasSubstr("Location"))));
    EXPECT_EQ(report.body(), "arrived");
  } else {
    // Past the limit the caller gets an error and no head, although several redirect answers did
    // arrive. They are not passed off as the result.
    EXPECT_FALSE(report.head);
    EXPECT_THAT(report.error.value_or(""), HasSubstr("redirects"));
  }
}

// The two cases sit on either side of the limit: the fifth redirect is still followed, the sixth
// is refused.
INSTANTIATE_TEST_SUITE_P(Hops, RedirectTest, ::testing::Values(RedirectCase{5, true}, RedirectCase{6, false}));

TEST_F(NetworkTest, AFreshClientStartsWithAnEmptyConnectionPool) {
  // Keeps every connection open for further requests.
  testing::ScriptedServer peer([](testing::Connection& c) {
    while (!c.read_request().empty()) c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  // This client lives until the end of the test, so its idle connection is there to be wrongly
  // shared when the second client connects.
  auto first = testing::new_client();
  ASSERT_EQ(transfer(network_, first, get(peer.url() + "/a")).body(), "ok");
  ASSERT_EQ(transfer(network_, first, get(peer.url() + "/b")).body(), "ok");
  EXPECT_EQ(peer.connections(), 1) << "one client reuses its connection";

  // The old client is still alive (a command may hold a copy), yet the new one opens its own.
  auto second = testing::new_client();
  ASSERT_EQ(transfer(network_, second, get(peer.url() + "/c")).body(), "ok");
  EXPECT_EQ(peer.connections(), 2) << "a new client never inherits the old client's connections";
  ASSERT_EQ(transfer(network_, first, get(peer.url() + "/d")).body(), "ok");
  // The count staying at two shows that the first client went back to its own open connection,
  // undisturbed by the second client.
  EXPECT_EQ(peer.connections(), 2);
}

// What the request that reached the redirect's target looked like: method, body, content type.
std::string arrival(const std::string& request) {
  // Sums a request up for comparison: a PUT with body "{}" and a content type gives "PUT with {}
  // typed", a bare GET gives "GET without body".
  std::string method = request.substr(0, request.find(' '));
  std::string body = request.substr(request.find("\r\n\r\n") + 4);
  // The search is case-sensitive. It works because the test sends the name in lower case and the
  // client passes names on as written.
  bool typed = request.find("\r\ncontent-type:") != std::string::npos;
  return method + (body.empty() ? " without body" : " with " + body) + (typed ? " typed" : "");
}

TEST_F(NetworkTest, RedirectsChangeTheMethodAsBrowsersDo) {
  testing::RecordedRequests landed;
  testing::ScriptedServer peer([&](testing::Connection& c) {
    // Serves request after request on one connection, since the client may reuse it for the
    // redirected request and for later cases; an empty request ends the loop.
    for (std::string request; !(request = c.read_request()).empty();) {
      // "/from/303" answers 303 and sends the client on to "/to".
      if (auto at = request.find(" /from/"); at != std::string::npos && at < request.find("\r\n")) {
        // " /from/" is seven characters long, so the three digits of the status start right after
        // it.
        std::string status = request.substr(at + 7, 3);
        c.send("HTTP/1.1 " + status + " Moved\r\nLocation: /to\r\nContent-Length: 5\r\n\r\nmoved");
      } else {
        landed.add(request);
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
      }
    }
  });
  // Each row gives the redirect status, the method sent, and what must arrive at "/to". 301 and
  // 302 turn only POST into GET, 303 turns each of these methods into GET, and 307 and 308 keep
  // method and body. Where the body is dropped its content type must go too, or a bodyless GET
  // would claim to carry JSON.
  struct Case {
    int status;
    std::string method, arrives;
  } cases[] = {
      {301, "GET", "GET without body"},        {301, "POST", "GET without body"},
      {301, "PUT", "PUT with {} typed"},       {301, "PATCH", "PATCH with {} typed"},
      {301, "DELETE", "DELETE with {} typed"}, {302, "GET", "GET without body"},
      {302, "POST", "GET without body"},       {302, "PUT", "PUT with {} typed"},
      {302, "PATCH", "PATCH with {} typed"},   {302, "DELETE", "DELETE with {} typed"},
      {303, "GET", "GET without body"},        {303, "POST", "GET without body"},
      {303, "PUT", "GET without body"},        {303, "PATCH", "GET without body"},
      {303, "DELETE", "GET without body"},     {307, "GET", "GET without body"},
      {307, "POST", "POST with {} typed"},     {307, "PUT", "PUT with {} typed"},
      {307, "PATCH", "PATCH with {} typed"},   {307, "DELETE", "DELETE with {} typed"},
      {308, "GET", "GET without body"},        {308, "POST", "POST with {} typed"},
      {308, "PUT", "PUT with {} typed"},       {308, "PATCH", "PATCH with {} typed"},
      {308, "DELETE", "DELETE with {} typed"},
  };
  auto client = testing::new_client();
  for (const auto& c : cases) {
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.method != "GET") {
      body = "{}";
      headers.emplace_back("content-type", "application/json");
    }
    // landed collects requests across all rows, so the count before the transfer shows that this
    // row added exactly one.
    std::size_t before = landed.all().size();
    auto report =
        transfer(network_, client, Request{c.method, peer.url() + "/from/" + std::to_string(c.status), headers, body});
    // Adds the status and method to each failure message below, which would otherwise not tell the
    // rows apart.
    SCOPED_TRACE(std::to_string(c.status) + " after " + c.method);
    ASSERT_EQ(report.error, std::nullopt);
    ASSERT_TRUE(report.head);
    EXPECT_EQ(report.head->status, 200);
    EXPECT_EQ(report.body(), "") << "the redirect's own body is not part of the answer";
    ASSERT_EQ(landed.all().size(), before + 1);
    EXPECT_EQ(arrival(landed.all().back()), c.arrives);
  }
}

TEST_F(NetworkTest, CredentialsOfThePageStayWithTheirOrigin) {
  testing::RecordedRequests landed;
  testing::ScriptedServer other([&](testing::Connection& c) {
    landed.add(c.read_request());
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  });
  testing::ScriptedServer peer([&](testing::Connection& c) {
    std::string request = c.read_request();
    // /away leads to the other server, whose different port makes it another origin. A different
    // path leads to /here on the same server.
    std::string target = request.find(" /away ") != std::string::npos ? other.url() + "/there" : "/here";
    if (request.find(" /here ") != std::string::npos) {
      landed.add(request);
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    } else {
      c.send("HTTP/1.1 307 Moved\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
    }
  });
  Request request{"GET",
                  peer.url() + "/near",
                  {{"Authorization", "Bearer t"}, {"Proxy-Authorization", "Basic cA=="}, {"X-Tag", "a"}},
                  std::nullopt};
  ASSERT_EQ(transfer(network_, testing::new_client(), request).error, std::nullopt);
  request.url = peer.url() + "/away";
  ASSERT_EQ(transfer(network_, testing::new_client(), request).error, std::nullopt);
  auto requests = landed.all();
  // The transfers run one after the other, so the first entry is the redirect within the origin
  // and the second the one that left it.
  ASSERT_EQ(requests.size(), 2u);
  // The leading CRLF ties the match to a whole header name. Without it, "Authorization: " would
  // also be found inside "Proxy-Authorization: ".
  EXPECT_THAT(requests[0], AllOf(HasSubstr("\r\nAuthorization: Bearer t\r\n"),
                                 HasSubstr("\r\nProxy-Authorization: Basic cA==\r\n"), HasSubstr("\r\nX-Tag: a\r\n")));
  // Searching for the bare word covers both credential headers at once. X-Tag must still arrive,
  // so only the credentials are removed, not each header the caller set.
  EXPECT_THAT(requests[1], AllOf(Not(HasSubstr("Authorization")), HasSubstr("\r\nX-Tag: a\r\n")));
}

TEST_F(NetworkTest, RedirectsNeverLeaveHttpsForPlainHttp) {
  // A 307 or 308 would carry the page's body, and any answer its cookies' next request, in clear.
  testing::ScriptedServer plain([](testing::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nplain");
  });
  testing::HttpsServer secure;
  secure.server.Post("/down", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", plain.url() + "/there");
  });
  secure.server.Post("/across", [](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", "/here");
  });
  secure.server.Post("/here", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("secure " + req.body, "text/plain");
  });
  // The client is given the test authority's certificate, so the https server is accepted and the
  // redirect is the only thing left that can fail.
  auto client = testing::new_client({}, testing_support::tls_files().ca_cert.string());
  auto post = [&](const std::string& path) {
    return transfer(network_, client, Request{"POST", secure.url() + path, {}, std::string("{\"secret\":1}")});
  };

  auto refused = post("/down");
  EXPECT_FALSE(refused.head);
  EXPECT_THAT(refused.error.value_or(""), HasSubstr("redirect from https to http refused: " + plain.url() + "/there"));
  // No connection at all means that the redirect was refused before anything was sent, not after
  // the body had gone out.
  EXPECT_EQ(plain.connections(), 0);
  // A redirect that stays on https is followed as usual, and the 307 keeps the POST body.
  EXPECT_EQ(post("/across").body(), "secure {\"secret\":1}");
  EXPECT_EQ(transfer(network_, client, get(plain.url() + "/")).body(), "plain") << "http itself stays usable";
}

TEST_F(NetworkTest, OverallLimitSpansEveryRedirect) {
  // Each answer comes within the limit, all of them together do not.
  testing::ScriptedServer peer([](testing::Connection& c) {
    for (std::string request; !(request = c.read_request()).empty();) {
      std::this_thread::sleep_for(250ms);
      // Reads a single digit after "/hop/", so the test can start no higher than /hop/9.
      int left = request[request.find("/hop/") + 5] - '0';
      c.send(left == 0 ? "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\narrived"
                       : "HTTP/1.1 302 Found\r\nLocation: /hop/" + std::to_string(left - 1) +
                             "\r\nContent-Length: 0\r\n\r\n");
    }
  });
  // /hop/4 takes five answers of at least 250ms each, 1250ms in total against a limit of 600ms,
  // which runs out while the third is pending. Four redirects stay below the redirect limit, so
  // only time can end this transfer.
  auto report = transfer(network_, testing::new_client({.connect = 10s, .total = 600ms}), get(peer.url() + "/hop/4"));
  EXPECT_FALSE(report.head);
  EXPECT_THAT(report.error.value_or(""), HasSubstr("timed out"));
}

TEST_F(NetworkTest, ConnectLimitEndsAnUnansweredConnection) {
  testing::UnansweredPort silent;
  // The overall limit is set far above the connect limit, so an early failure can only come from
  // the latter.
  auto report = transfer(network_, testing::new_client({.connect = 200ms, .total = 60s}), get(silent.url() + "/"));
  EXPECT_FALSE(report.head);
  // curl words a connect time-out in one of two ways, varying from run to run.
  EXPECT_THAT(report.error.value_or(""), AnyOf(AllOf(HasSubstr("Failed to connect"), HasSubstr("Timeout")),
                                               HasSubstr("Connection timeout after")));
}

TEST_F(NetworkTest, OverallLimitEndsABodyThatNeverCompletes) {
  testing::ScriptedServer peer([](testing::Connection& c) {
    c.read_request();
    // Promises 100 bytes and sends 7, so the client has to keep waiting for the rest.
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    c.read_head();  // holds the connection open until the client gives up
  });
  auto report = transfer(network_, testing::new_client({.connect = 10s, .total = 300ms}), get(peer.url() + "/"));
  // A report can hold a head, part of a body and an error all at once. A head with status 200
  // therefore doesn't mean the transfer succeeded; the error has to be checked as well.
  ASSERT_TRUE(report.head);
  EXPECT_EQ(report.head->status, 200);
  EXPECT_EQ(report.body(), "partial");
  EXPECT_THAT(report.error.value_or(""), HasSubstr("timed out"));
}

struct WireCase {
  std::string name;
  Request request;  // url is filled in by the test
  // Both lists hold plain substrings to look for in the whole request, body included. A leading
  // "\r\n" in an entry ties it to the start of a header line.
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class WireTest : public NetworkTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireTest, SendsOnlyTheHeadersItShould) {
  testing::RecordedRequests heads;
  testing::ScriptedServer peer([&](testing::Connection& c) {
    heads.add(c.read_request());
    // A 204 answer has no body by definition, so the client needs no Content-Length to know that
    // it is complete.
    c.send("HTTP/1.1 204 No Content\r\n\r\n");
  });
  Request request = GetParam().request;
  request.url = peer.url() + "/wire";
  auto report = transfer(network_, testing::new_client(), request);
  ASSERT_EQ(report.error, std::nullopt);
  ASSERT_EQ(heads.all().size(), 1u);
  std::string sent = heads.all()[0];
  for (const auto& text : GetParam().present) EXPECT_THAT(sent, HasSubstr(text));
  for (const auto& text : GetParam().absent) EXPECT_THAT(sent, Not(HasSubstr(text)));
}

// Several cases guard against headers libcurl can add on its own: a default Accept, a form content
// type for posted data, and "Expect: 100-continue" for large bodies, which makes the client pause
// for an answer before sending. "Content-" in the last case rules out Content-Type and
// Content-Length with a single entry.
INSTANTIATE_TEST_SUITE_P(
    Requests, WireTest,
    ::testing::Values(
        WireCase{"Defaults",
                 {"GET", "", {}, std::nullopt},
                 {"GET /wire HTTP/1.1\r\n", "\r\nAccept: */*\r\n"},
                 {"User-Agent", "Accept-Encoding", "Content-Type", "Content-Length", "Expect"}},
        WireCase{"PageAcceptReplacesDefault",
                 {"GET", "", {{"accept", "application/json"}}, std::nullopt},
                 {"\r\naccept: application/json\r\n"},
                 {"*/*"}},
        WireCase{"NamesDifferingInCaseBothGoOut",
                 {"GET", "", {{"X-Tag", "a"}, {"x-tag", "b"}}, std::nullopt},
                 {"\r\nX-Tag: a\r\n", "\r\nx-tag: b\r\n"},
                 {}},
        WireCase{"EmptyValueIsSent", {"GET", "", {{"X-Empty", ""}}, std::nullopt}, {"\r\nX-Empty:"}, {}},
        WireCase{"PostWithoutBodyStatesZeroLength",
                 {"POST", "", {}, std::nullopt},
                 {"POST /wire HTTP/1.1\r\n", "Content-Length: 0\r\n"},
                 {"Content-Type", "Expect"}},
        WireCase{"LargeBodyIsSentWithoutWaitingForContinue",
                 {"PUT", "", {{"content-type", "application/json"}}, std::string(200'000, 'x')},
                 {"PUT /wire HTTP/1.1\r\n", "Content-Length: 200000\r\n", std::string(200'000, 'x')},
                 {"Expect", "x-www-form-urlencoded"}},
        WireCase{"DeleteWithoutBody", {"DELETE", "", {}, std::nullopt}, {"DELETE /wire HTTP/1.1\r\n"}, {"Content-"}}),
    [](const auto& test) { return test.param.name; });

struct ProxyCase {
  std::string name;
  // The one proxy variable this case sets. The fixture has put the inherited ones aside, so no
  // other can affect the route.
  std::string variable;
  std::string scheme;
  std::optional<std::string> no_proxy;
  bool through_proxy;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class ProxyTest : public NetworkTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyTest, RoutesThroughTheProxyFromTheEnvironment) {
  testing::RecordedRequests seen_by_proxy;
  testing::ScriptedServer proxy([&](testing::Connection& c) {
    std::string head = c.read_request();
    // Keeps only the request line, which is enough to tell a tunnel from a forwarded request.
    seen_by_proxy.add(head.substr(0, head.find("\r\n")));
    // A tunnel is refused: seeing the CONNECT is all this test needs.
    c.send(head.starts_with("CONNECT") ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"
                                       : "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nproxy");
  });
  // Speaks plain HTTP even in the https cases. That does no harm, because the proxy refuses the
  // tunnel and no TLS handshake with this server begins.
  testing::ScriptedServer origin([](testing::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\norigin");
  });
  // Both variables are set before the client is made and stay in place until the transfer is over,
  // whichever moment the environment is read at.
  testing::ScopedEnvironment variable(GetParam().variable, proxy.url());
  testing::ScopedEnvironment no_proxy("NO_PROXY", GetParam().no_proxy);
  std::string target = GetParam().scheme + "://127.0.0.1:" + std::to_string(origin.port()) + "/via";

  auto report = transfer(network_, testing::new_client(), get(target));

  // There are three outcomes: a direct request leaves the proxy's record empty, https asks the
  // proxy for a tunnel by host and port, and http hands it the full URL in the request line.
  if (!GetParam().through_proxy) {
    EXPECT_THAT(seen_by_proxy.all(), IsEmpty());
    EXPECT_EQ(report.body(), "origin");
  } else if (GetParam().scheme == "https") {
    EXPECT_THAT(seen_by_proxy.all(),
                ::testing::ElementsAre("CONNECT 127.0.0.1:" + std::to_string(origin.port()) + " HTTP/1.1"));
    // The proxy's 403 must surface as an error of the transfer and not pass for the origin's
    // answer.
    EXPECT_TRUE(report.error);
  } else {
    EXPECT_THAT(seen_by_proxy.all(), ::testing::ElementsAre("GET " + target + " HTTP/1.1"));
    EXPECT_EQ(report.body(), "proxy");
  }
}

// The last two cases must go direct: one because NO_PROXY names the host, the other because
// HTTPS_PROXY has no say over an http URL.
INSTANTIATE_TEST_SUITE_P(
    Variables, ProxyTest,
    ::testing::Values(ProxyCase{"UpperHttp", "HTTP_PROXY", "http", std::nullopt, true},
                      ProxyCase{"LowerHttp", "http_proxy", "http", std::nullopt, true},
                      ProxyCase{"UpperHttps", "HTTPS_PROXY", "https", std::nullopt, true},
                      ProxyCase{"LowerHttps", "https_proxy", "https", std::nullopt, true},
                      ProxyCase{"AllForHttp", "ALL_PROXY", "http", std::nullopt, true},
                      ProxyCase{"UpperHttpSkippedForNoProxyHost", "HTTP_PROXY", "http", "127.0.0.1", false},
                      ProxyCase{"UpperHttpsLeavesHttpDirect", "HTTPS_PROXY", "http", std::nullopt, false}),
    [](const auto& test) { return test.param.name; });

TEST_F(NetworkTest, HeadIsTheFinalAnswerAfterInterimOnes) {
  testing::ScriptedServer peer([](testing::Connection& c) {
    c.read_request();
    c.send(
        "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"
        "HTTP/1.1 200 OK\r\nX-Final: yes\r\nContent-Length: 2\r\n\r\nok");
  });
  auto report = transfer(network_, testing::new_client(), get(peer.url() + "/"));
  ASSERT_TRUE(report.head);
  EXPECT_EQ(report.head->status, 200);
  // The exact list shows that the Link line of the interim answer was thrown away and that the
  // status line is not among the lines.
  EXPECT_THAT(report.head->lines, ::testing::ElementsAre("X-Final: yes", "Content-Length: 2"));
  EXPECT_EQ(report.body(), "ok");
}

class BrokenHeaderTest : public NetworkTest,
                         public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

// A bad header fails the whole request rather than being left out. The value with a line break is
// the reason for such a check: sent as it is, it would put a second header, "Injected: 1", into
// the request.
TEST_P(BrokenHeaderTest, FailsWithoutSendingAnything) {
  testing::ScriptedServer peer([](testing::Connection& c) { c.read_request(); });
  auto [name, value] = GetParam();
  auto report =
      transfer(network_, testing::new_client(), Request{"GET", peer.url() + "/", {{name, value}}, std::nullopt});
  EXPECT_FALSE(report.head);
  EXPECT_THAT(report.error.value_or(""), HasSubstr("invalid HTTP header"));
  // The check comes before the network is used, so not even a connection is opened.
  EXPECT_EQ(peer.connections(), 0);
}

// The last four describe the message itself, which only the client may say.
INSTANTIATE_TEST_SUITE_P(Headers, BrokenHeaderTest,
                         ::testing::Values(std::pair{"bad name", "v"}, std::pair{"", "v"}, std::pair{"X-Ok:", "v"},
                                           std::pair{"X-Ok", "a\r\nInjected: 1"}, std::pair{"X-Ok", "a\x7f"},
                                           std::pair{"Host", "elsewhere.example"}, std::pair{"content-length", "0"},
                                           std::pair{"Transfer-Encoding", "chunked"},
                                           std::pair{"CONNECTION", "close"}));

TEST_F(NetworkTest, CarriesManyTransfersAtOnce) {
  constexpr int count = 8;
  std::mutex lock;
  std::condition_variable all_arrived;
  int arrived = 0;
  // No answer leaves before every request is in: one transfer at a time could never finish.
  testing::ScriptedServer peer([&](testing::Connection& c) {
    c.read_request();
    // Guards arrived, which the handlers of all connections share. wait_for releases it while
    // waiting; otherwise the second request could not be counted.
    std::unique_lock held(lock);
    ++arrived;
    all_arrived.notify_all();
    // If the 60s pass first, no answer is sent, the body stays empty and the comparison with
    // "done" fails instead of the test hanging.
    if (all_arrived.wait_for(held, 60s, [&] { return arrived == count; }))
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone");
  });

  std::vector<std::future<testing::TransferReport>> reports;
  // The tasks use this client by reference, and it is destroyed before the futures, which are
  // declared earlier. The loop at the end must therefore get every report before the test returns.
  auto client = testing::new_client();
  for (int i = 0; i < count; ++i)
    reports.push_back(
        std::async(std::launch::async, [&] { return transfer(network_, client, get(peer.url() + "/")); }));
  // get waits for its task and EXPECT goes on after a mismatch, so all eight tasks are finished
  // here. An ASSERT could leave early, with tasks still using the client.
  for (auto& report : reports) EXPECT_EQ(report.get().body(), "done");
}

}  // namespace
}  // namespace vantor::net
