#pragma once
// The JSON types every module speaks: page arguments, command results, event payloads, records.

#include <nlohmann/json.hpp>

namespace vantor {

// Arguments from the page. The default json keeps object keys sorted, which is exactly the byte
// order request bodies are written in.
using Json = nlohmann::json;
// Records the host writes keep the key order they were built in.
using OrderedJson = nlohmann::ordered_json;

}  // namespace vantor
