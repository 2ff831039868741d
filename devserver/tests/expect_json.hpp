#pragma once
// Assertions on the shape of JSON answers.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace devtest {

// Every named member is present (null allowed) in `object`.
inline ::testing::AssertionResult HasMembers(const nlohmann::json& object, std::initializer_list<const char*> names) {
  if (!object.is_object()) return ::testing::AssertionFailure() << "not an object: " << object.dump().substr(0, 300);
  for (const char* n : names)
    if (!object.contains(n))
      return ::testing::AssertionFailure() << "missing " << n << " in " << object.dump().substr(0, 300);
  return ::testing::AssertionSuccess();
}

}  // namespace devtest
