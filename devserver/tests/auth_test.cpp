/*
 * Checks login, logout and session handling from outside, through real HTTP requests to a running
 * server process. The password test starts its own servers one after another on the same data
 * directory and also searches the database files on disk. The other tests use the shared server
 * and open their own clients, so a login or logout in one does not change the session the rest of
 * the program relies on.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "api_client.hpp"
#include "server_process.hpp"

using namespace devtest;

namespace {

// A file that does not exist reads as an empty string, so a missing write-ahead log is no error.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// SQLite can hold recent writes in the -wal file before they reach the main one, so a search has
// to cover both.
std::string all_db_bytes(const std::filesystem::path& dir) {
  std::string bytes;
  for (const char* f : {"devserver.sqlite3", "devserver.sqlite3-wal"}) bytes += read_all(dir / f);
  return bytes;
}

}  // namespace

TEST(Auth, GeneratedPasswordIsPrintedOnceAndOnlyItsHashIsStored) {
  std::string dir;
  std::string password;
  {
    // No password is set in the environment here, so the server has to make one up and print it.
    ServerProcess first({.speed = 50, .env = {}});
    dir = first.data_dir().string();
    std::smatch m;
    static const std::regex re(R"(password (\S+))");
    for (const auto& line : first.startup_lines())
      if (std::regex_search(line, m, re)) password = m[1];
    // Stops the test early: an empty password would make the searches below meaningless, since
    // find locates an empty string anywhere.
    ASSERT_FALSE(password.empty());
    ApiClient c(first.port());
    EXPECT_EQ(c.login("executor", password).status, 200);
    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(all_db_bytes(dir).find(password), std::string::npos);
    // Also proves that the files were really read; with empty bytes the check above would pass on
    // its own.
    EXPECT_NE(all_db_bytes(dir).find("$argon2id$"), std::string::npos);
    // Starts on the same directory, where the account already exists, so the old password must
    // work without being printed again.
    ServerProcess second({.speed = 50, .env = {}, .data_dir = dir});
    for (const auto& line : second.startup_lines()) EXPECT_EQ(line.find("password"), std::string::npos) << line;
    ApiClient again(second.port());
    EXPECT_EQ(again.login("executor", password).status, 200);
    ASSERT_EQ(second.stop(), 0);

    ServerProcess renamed(
        {.speed = 50, .env = {{"VANTOR_DEV_USER", "operator"}, {"VANTOR_DEV_PASSWORD", "pw2"}}, .data_dir = dir});
    ApiClient third(renamed.port());
    EXPECT_EQ(third.login("executor", password).status, 401) << "the account of an earlier start is gone";
    EXPECT_EQ(third.login("operator", "pw2").status, 200);
    EXPECT_EQ(third.call("GET", "/api/auth/me").json()["username"], "operator");
  }
  // Runs after the inner block, when the server objects that used the directory have been
  // destroyed.
  std::filesystem::remove_all(dir);
}

TEST(Auth, LoginSetsAnHttpOnlySessionCookieAndMeAnswersTheUser) {
  ApiClient c(shared_server().port());
  Reply r = c.login("executor", "test-password");
  ASSERT_EQ(r.status, 200);
  const std::string cookie = r.header("Set-Cookie");
  for (const char* attr : {"HttpOnly", "SameSite=Lax", "Path=/", "Max-Age="})
    EXPECT_NE(cookie.find(attr), std::string::npos) << cookie;
  Reply me = c.call("GET", "/api/auth/me");
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.json()["username"], "executor");
  EXPECT_TRUE(me.json()["user_id"].is_string());
}

TEST(Auth, RefusedLoginsAnswerWithText) {
  ApiClient c(shared_server().port());
  // Well-formed but wrong credentials give 401, with the same status for an unknown user as for a
  // wrong password. A missing field, a password that is not a string or a body that is not JSON
  // gives 400.
  const std::vector<std::pair<std::string, int>> cases = {
      {R"({"username":"executor","password":"wrong"})", 401},
      {R"({"username":"nobody","password":"test-password"})", 401},
      {R"({"username":"executor"})", 400},
      {R"({"password":"test-password"})", 400},
      {R"({"username":"executor","password":123})", 400},
      {"not json", 400},
  };
  for (const auto& [body, status] : cases) {
    Reply r = c.call("POST", "/api/auth/login", body);
    EXPECT_EQ(r.status, status) << body;
    EXPECT_FALSE(r.body.empty()) << body;
    EXPECT_TRUE(r.header("Set-Cookie").empty()) << body;
  }
  EXPECT_TRUE(c.cookie().empty());
}

TEST(Auth, EveryConsolePathNeedsASession) {
  ApiClient anonymous(shared_server().port());
  // A made-up token, so the paths are tried with a cookie present that belongs to no session.
  anonymous.set_cookie("vantor_session=" + std::string(64, 'a'));
  // The unknown path and the bare prefix must give 401 as well, not 404, so a visitor without a
  // session cannot learn which paths exist.
  for (const char* path :
       {"/api/stats/overview", "/api/tests", "/api/traces/x/stream", "/api/config/llm/list", "/no/such/path", ""}) {
    Reply r = anonymous.get(path);
    EXPECT_EQ(r.status, 401) << path;
    EXPECT_FALSE(r.body.empty()) << path;
    // Compares just the start, so a charset after the type is allowed.
    EXPECT_EQ(r.header("Content-Type").rfind("text/plain", 0), 0u) << path;
  }
  EXPECT_EQ(anonymous.call("GET", "/api/auth/me").status, 401);
}

TEST(Auth, LogoutEndsTheSessionOnTheServer) {
  // Uses its own login instead of shared_client, because the logout would end the session the
  // other tests share.
  ApiClient c(shared_server().port());
  ASSERT_EQ(c.login("executor", "test-password").status, 200);
  const std::string cookie = c.cookie();
  // Shows that the session worked before the logout, so the 401 below can be put down to the
  // logout itself.
  ASSERT_EQ(c.get("/api/snapshots").status, 200);
  Reply out = c.call("POST", "/api/auth/logout");
  EXPECT_EQ(out.status, 200);
  EXPECT_NO_THROW(out.json());
  ApiClient replay(shared_server().port());
  replay.set_cookie(cookie);  // a client that kept the old cookie
  EXPECT_EQ(replay.get("/api/snapshots").status, 401);
  EXPECT_EQ(replay.call("GET", "/api/auth/me").status, 401);
}
