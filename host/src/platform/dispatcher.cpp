/*
 * Keeps commands by name and takes a call through lookup, argument check and run, rejecting the
 * reply at the first step that fails.
 */
#include "platform/dispatcher.hpp"

#include <mutex>

namespace vantor::platform {

void Dispatcher::add(std::vector<Command> commands) {
  std::unique_lock lock(lock_);
  for (auto& command : commands) commands_.insert_or_assign(command.name, std::move(command));
}

void Dispatcher::dispatch(std::string_view name, const Json& args, Reply reply) const {
  const Command* command = nullptr;
  {
    // Held for the lookup only, so a slow handler does not keep add waiting.
    std::shared_lock lock(lock_);
    auto it = commands_.find(name);
    if (it != commands_.end()) command = &it->second;
  }
  if (!command) {
    reply.reject("unknown command `" + std::string(name) + "`");
    return;
  }
  if (auto checked = command->check(args); !checked) {
    reply.reject(checked.error().text);
    return;
  }
  try {
    command->run(args, reply);
  } catch (const std::exception& e) {
    // Has no effect if the handler answered before it threw.
    reply.reject(std::string("command `") + std::string(name) + "` failed: " + e.what());
  }
}

}  // namespace vantor::platform
