#pragma once
// Shape checks for command arguments, so a handler only ever sees the types it expects.

#include <optional>
#include <string>
#include <string_view>

#include "platform/command.hpp"

namespace vantor::args {

enum class Kind { String, Boolean, Object, StringMap, Any };

struct Field {
  std::string_view name;
  Kind kind;
  bool required;
};

// Refusal text naming the command, the argument and what is wrong with it.
std::string error(std::string_view command, std::string_view argument, std::string_view why);

// Checks that `value` is an object whose listed fields have the given kinds; null counts as absent.
// Fields not listed are ignored.
std::optional<std::string> check_object(std::string_view command, std::string_view argument,
                                        const Json& value, std::initializer_list<Field> fields);

// Checks the top-level argument object itself: `args` must be an object, each listed key present
// (unless optional) and of its kind.
std::optional<std::string> check_args(std::string_view command, const Json& args,
                                      std::initializer_list<Field> fields);

}  // namespace vantor::args
