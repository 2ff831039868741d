/*
 * Checks JSON arguments against a list of expected fields and words the failures. Both public
 * checks first require an object, then share one loop that stops at the first bad field, so a
 * caller gets a single error naming the command and, for a nested object, the argument it came in.
 */
#include "platform/args.hpp"

namespace vantor::platform {
namespace {

bool has_kind(const Json& v, ArgKind kind) {
  switch (kind) {
    case ArgKind::String:
      return v.is_string();
    case ArgKind::Boolean:
      return v.is_boolean();
    case ArgKind::Object:
      return v.is_object();
    case ArgKind::StringMap:
      if (!v.is_object()) return false;
      // One value of another type fails the whole map; an empty object passes.
      for (const auto& item : v.items())
        if (!item.value().is_string()) return false;
      return true;
    case ArgKind::Any:
      return true;
  }
  return false;
}

std::string_view kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::String:
      return "a string";
    case ArgKind::Boolean:
      return "a boolean";
    case ArgKind::Object:
      return "an object";
    case ArgKind::StringMap:
      return "a map of strings";
    case ArgKind::Any:
      return "a value";
  }
  return "a value";
}

// An empty `argument` leaves out the quoted name: a missing body gives "invalid args for command
// `show_notification`: missing field `body`".
Error error(std::string_view command, std::string_view argument, std::string_view why) {
  std::string text = "invalid args";
  if (!argument.empty()) text += " `" + std::string(argument) + "`";
  text += " for command `" + std::string(command) + "`: " + std::string(why);
  return {text};
}

Result<> check_fields(std::string_view command, std::string_view argument, const Json& object,
                      std::initializer_list<ArgField> fields) {
  for (const ArgField& f : fields) {
    auto it = object.find(f.name);
    // The end test comes first because the iterator may be dereferenced only when the key was
    // found. A null in a required field is therefore reported as missing, not as the wrong kind.
    bool absent = it == object.end() || it->is_null();
    if (absent) {
      if (f.required) return error(command, argument, "missing field `" + std::string(f.name) + "`");
      continue;
    }
    if (!has_kind(*it, f.kind))
      return error(command, argument, "field `" + std::string(f.name) + "` must be " + std::string(kind_name(f.kind)));
  }
  return {};
}

}  // namespace

Result<> check_object(std::string_view command, std::string_view argument, const Json& value,
                      std::initializer_list<ArgField> fields) {
  if (!value.is_object()) return error(command, argument, "expected an object");
  return check_fields(command, argument, value, fields);
}

Result<> check_args(std::string_view command, const Json& args, std::initializer_list<ArgField> fields) {
  // find() on a non-object finds nothing, so without this test an array would pass whenever no
  // field is required.
  if (!args.is_object()) return error(command, "", "arguments must be an object");
  return check_fields(command, "", args, fields);
}

std::function<Result<>(const Json&)> no_arguments(std::string_view command) {
  return [command](const Json& args) { return check_args(command, args, {}); };
}

}  // namespace vantor::platform
