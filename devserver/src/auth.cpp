/*
 * Keeps one login account and its cookie sessions. Login checks the password, stores a digest of a
 * new random token and sends the token itself in a cookie. Later requests are matched by hashing
 * the cookie's token again, both in the /api/auth routes and in the guard on /vantor-api, which
 * passes the user on to the handlers. The database is the only shared state, so sessions are not
 * tied to the process.
 */
#include "auth.hpp"

#include <chrono>

#include "crypto.hpp"
#include "db.hpp"
#include "router.hpp"
#include "validate.hpp"

namespace devserver {

namespace {

constexpr const char* kCookie = "vantor_session";
constexpr std::int64_t kSessionSeconds = 7 * 24 * 3600;

// Sessions expire on the real clock: the simulated one may run far ahead.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Splits the header at semicolons and drops leading spaces, so "a=1; vantor_session=x" yields x
// for vantor_session. The name must match from the start of a part up to the equals sign; a longer
// name ending in it does not count. The first match wins.
std::optional<std::string> cookie_value(const std::string& header, const std::string& name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    auto first = part.find_first_not_of(' ');
    if (first != std::string::npos) part = part.substr(first);
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    pos = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> session_user(Db& db, const Request& req) {
  auto token = cookie_value(req.cookie, kCookie);
  // Issued tokens are 32 random bytes in hex, so any other length is rejected without a query.
  if (!token || token->size() != 64) return std::nullopt;
  // Expiry is checked here as well, because expired rows are removed only at the next login.
  auto row = db.query_one("SELECT user_id FROM sessions WHERE token_hash = ? AND expires_at > ?",
                          {blake2b_hex(*token), unix_now()});
  if (row.is_null()) return std::nullopt;
  return row["user_id"].get<std::string>();
}

Json user_json(Db& db, const std::string& user_id) {
  auto row = db.query_one("SELECT user_id, username FROM users WHERE user_id = ?", {user_id});
  return {{"user_id", row["user_id"]}, {"username", row["username"]}};
}

}  // namespace

void ensure_account(Db& db, const std::string& username, const std::optional<std::string>& password,
                    std::ostream& out) {
  // Only the configured account may log in; one configured on an earlier start no longer can.
  db.run("DELETE FROM users WHERE username <> ?", {username});
  auto row = db.query_one("SELECT user_id, password_hash FROM users WHERE username = ?", {username});
  if (!row.is_null()) {
    // Password hashes are salted, so the stored one is verified rather than compared with a fresh
    // hash. A matching password leaves the row untouched, and without a configured password the
    // existing one stays valid.
    if (password && !verify_password(row["password_hash"].get<std::string>(), *password))
      db.run("UPDATE users SET password_hash = ? WHERE user_id = ?",
             {hash_password(*password), row["user_id"].get<std::string>()});
    return;
  }
  std::string chosen = password ? *password : random_password();
  db.run("INSERT INTO users (user_id, username, password_hash) VALUES (?, ?, ?)",
         {random_uuid(), username, hash_password(chosen)});
  if (!password)
    out << "generated login for user \"" << username << "\": password " << chosen
        << " (shown once; set VANTOR_DEV_PASSWORD to choose one)" << std::endl;
}

void add_auth_routes(Router& router, Db& db) {
  router.add("POST", "/api/auth/login", [&db](Request& req) {
    Json body = req.json_body();
    std::string username = require_text(body, "username");
    auto password_field = body.find("password");
    if (password_field == body.end() || !password_field->is_string()) throw HttpError(400, "缺少字段 password");
    auto row = db.query_one("SELECT user_id, password_hash FROM users WHERE username = ?", {username});
    // An unknown user and a wrong password get the same answer, so the reply does not reveal which
    // was wrong.
    if (row.is_null() || !verify_password(row["password_hash"].get<std::string>(), password_field->get<std::string>()))
      throw HttpError(401, "用户名或密码错误");
    std::string token = random_hex(32);
    const std::string user_id = row["user_id"].get<std::string>();
    db.run("DELETE FROM sessions WHERE expires_at <= ?", {unix_now()});
    // Only the digest is stored: reading the sessions table does not give a usable cookie.
    db.run("INSERT INTO sessions (token_hash, user_id, expires_at) VALUES (?, ?, ?)",
           {blake2b_hex(token), user_id, unix_now() + kSessionSeconds});
    Response res = Response::json(user_json(db, user_id));
    res.headers.emplace_back("Set-Cookie",
                             std::string(kCookie) + "=" + token +
                                 "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" + std::to_string(kSessionSeconds));
    return res;
  });
  router.add("GET", "/api/auth/me", [&db](Request& req) {
    auto user = session_user(db, req);
    if (!user) throw HttpError(401, "未登录");
    return Response::json(user_json(db, *user));
  });
  router.add("POST", "/api/auth/logout", [&db](Request& req) {
    // Logging out without a cookie still succeeds; there is simply no row to delete.
    if (auto token = cookie_value(req.cookie, kCookie))
      db.run("DELETE FROM sessions WHERE token_hash = ?", {blake2b_hex(*token)});
    Response res = Response::json({{"ok", true}});
    // Max-Age=0 makes the browser drop its cookie at once.
    res.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
    return res;
  });
  router.protect("/vantor-api", [&db](Request& req) {
    auto user = session_user(db, req);
    if (!user) return false;
    // Set only after the session check, so handlers can tell whose request it is.
    req.user_id = *user;
    return true;
  });
}

}  // namespace devserver
