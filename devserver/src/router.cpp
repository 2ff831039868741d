/*
 * Finds the handler for a request by comparing path segments, and turns what handlers throw into
 * text answers. Routes and the session check are set up with add and protect; dispatch then runs
 * the check when the path is under the prefix, looks for a route, stores the placeholder values in
 * the request and calls the handler. HttpError keeps its own status, JSON errors become 400 and
 * database errors 500; other exceptions pass through to the caller.
 */
#include "router.hpp"

#include <iostream>

#include "db.hpp"
#include "validate.hpp"

namespace devserver {

std::optional<std::string> Request::query_value(const std::string& name) const {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

// Parses without exceptions so that bad syntax gets its own message; arrays and bare values are
// refused too, since handlers look up fields by name.
Json Request::json_body() const {
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) throw HttpError(400, "请求体不是合法的 JSON");
  if (!value.is_object()) throw HttpError(400, "请求体必须是 JSON 对象");
  return value;
}

Response Response::json(const Json& value, int status) {
  Response r;
  r.status = status;
  // The replace handler swaps invalid UTF-8 for U+FFFD; the default would throw here.
  r.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return r;
}

Response Response::text(int status, const std::string& text) {
  Response r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = text;
  return r;
}

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
  routes_.push_back({method, split_path(pattern), std::move(handler)});
}

// One prefix is held at a time: a second call replaces the first.
void Router::protect(const std::string& prefix, SessionCheck check) {
  protected_prefix_ = prefix;
  check_ = std::move(check);
}

namespace {

bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
             std::vector<std::string>* params) {
  if (pattern.size() != path.size()) return false;
  std::vector<std::string> found;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto& p = pattern[i];
    // The size test makes "{}" match as plain text, as it has no name. The values are collected by
    // position; the name between the braces is not used.
    if (p.size() > 2 && p.front() == '{' && p.back() == '}')
      found.push_back(path[i]);
    else if (p != path[i])
      return false;
  }
  if (params) *params = std::move(found);
  return true;
}

bool is_literal(const std::vector<std::string>& segments) {
  for (const auto& s : segments)
    if (!s.empty() && s.front() == '{') return false;
  return true;
}

}  // namespace

Response Router::dispatch(Request& req) const {
  try {
    const bool under_prefix = !protected_prefix_.empty() &&
                              (req.path == protected_prefix_ || req.path.rfind(protected_prefix_ + "/", 0) == 0);
    if (under_prefix && !check_(req)) return Response::text(401, "未登录或会话已过期");

    const auto segments = split_path(req.path);
    bool other_method = false;
    // Pass 0 tries literal routes and pass 1 those with placeholders, so /cases/new would win over
    // /cases/{id} whichever was added first.
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& route : routes_) {
        if (is_literal(route.segments) != (pass == 0)) continue;
        std::vector<std::string> params;
        if (!matches(route.segments, segments, &params)) continue;
        if (route.method != req.method) {
          other_method = true;
          continue;
        }
        req.params = std::move(params);
        return route.handler(req);
      }
      // A literal route that exists under another method must not fall through to a
      // placeholder route of this method ("/api/tests/agents" is not a test id for DELETE).
      if (other_method) break;
    }
    if (other_method) return Response::text(405, "不支持的请求方法: " + echoed(req.method));
    return Response::text(404, "接口不存在: " + echoed(req.path));
  } catch (const HttpError& e) {
    return Response::text(e.status, e.what());
  } catch (const Json::exception& e) {
    return Response::text(400, std::string("请求字段类型不对: ") + e.what());
  } catch (const DbError& e) {
    // The detail goes to the server's error output; the client gets a generic text.
    std::cerr << "database error: " << e.what() << std::endl;
    return Response::text(500, "数据库错误");
  }
}

}  // namespace devserver
