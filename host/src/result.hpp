#pragma once
// How the host reports a failure. A step that can fail returns a Result: its value, or an Error
// with the text a person is shown (the page's rejection, an event's error field, a fatal message
// at start-up). Texts are built the same way everywhere: the fixed prefix of the step that failed,
// then the cause from the step below it ("保存 store 失败: " + "/path: Permission denied");
// with_prefix adds one as a failure travels up. Exceptions are left to what no caller handles
// (memory running out, a constructor that cannot finish); a fatal stop is for start-up only.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantor {

struct Error {
  std::string text;
};

template <class T = void>
class [[nodiscard]] Result {
 public:
  template <class U = T>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Error> &&
           !std::is_same_v<std::remove_cvref_t<U>, Result>) Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure; only when !ok().
  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }

  // The failure; only when !ok().
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

// The failure with `prefix` in front of its text.
inline Error with_prefix(std::string_view prefix, Error error) {
  error.text.insert(0, prefix);
  return error;
}

// A success passes unchanged; a failure gets `prefix` in front of its text.
template <class T>
Result<T> with_prefix(std::string_view prefix, Result<T> result) {
  if (result) return result;
  return with_prefix(prefix, std::move(result).error());
}

}  // namespace vantor
