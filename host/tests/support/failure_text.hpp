#pragma once
// A result as one text an assertion can compare: the failure's text, or "" for a success.

#include <string>

#include "result.hpp"

namespace vantor::testing_support {

template <class T>
std::string failure_text(const Result<T>& result) {
  return result ? std::string() : result.error().text;
}

}  // namespace vantor::testing_support
