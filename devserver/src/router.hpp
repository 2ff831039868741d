#pragma once
// Maps method and path to a handler. Patterns are literal segments and "{name}" placeholders;
// literal routes are tried first in the order added. A path that matches under another method
// answers 405, one that matches nothing 404, a failing session check 401 — all as short texts.

#include <functional>
#include <string>
#include <vector>

#include "http_types.hpp"

namespace devserver {

class Router {
 public:
  // Fills req.user_id and returns true for a valid session.
  using SessionCheck = std::function<bool(Request&)>;

  void add(const std::string& method, const std::string& pattern, Handler handler);
  // Every path under `prefix` needs a valid session before anything else is looked at.
  void protect(const std::string& prefix, SessionCheck check);

  Response dispatch(Request& req) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
  std::string protected_prefix_;
  SessionCheck check_;
};

std::vector<std::string> split_path(const std::string& path);

}  // namespace devserver
