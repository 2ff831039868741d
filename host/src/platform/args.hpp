#pragma once
// Shape checks for command arguments, so a handler only ever sees the types it expects.

#include <functional>
#include <string_view>

#include "platform/command.hpp"

namespace vantor::platform {

enum class ArgKind { String, Boolean, Object, StringMap, Any };

struct ArgField {
  std::string_view name;
  ArgKind kind;
  bool required;
};

// Checks that `value` is an object whose listed fields have the given kinds; null counts as absent.
// Fields not listed are ignored.
Result<> check_object(std::string_view command, std::string_view argument, const Json& value,
                      std::initializer_list<ArgField> fields);

// Checks the top-level argument object itself: `args` must be an object, each listed key present
// (unless optional) and of its kind.
Result<> check_args(std::string_view command, const Json& args, std::initializer_list<ArgField> fields);

// The check of a command that takes no arguments (an object, whatever it holds). `command` must
// outlive the check: a literal.
std::function<Result<>(const Json&)> no_arguments(std::string_view command);

}  // namespace vantor::platform
