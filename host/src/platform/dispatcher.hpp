#pragma once
// Routes one page call to its command: unknown names and mistyped arguments are refused before any
// handler runs.

#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.hpp"

namespace vantor::platform {

class Dispatcher {
 public:
  void add(std::vector<Command> commands);
  // Runs on the calling thread (a worker): looks the command up, checks its arguments, runs it.
  void dispatch(std::string_view command, const Json& args, Reply reply) const;

 private:
  mutable std::shared_mutex lock_;
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace vantor::platform
