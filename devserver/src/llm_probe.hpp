#pragma once
// The connectivity test of an OpenAI-compatible endpoint: GET {base_url}/models with the key.

#include <cstdint>
#include <optional>
#include <string>

namespace devserver {

struct ProbeResult {
  bool ok = false;
  std::int64_t latency_ms = 0;
  std::string error;
};

ProbeResult probe_models(const std::string& base_url, const std::string& api_key, long timeout_seconds = 10);

bool is_http_url(const std::string& url);

// "scheme://host:port" of an address, in lower case and with the scheme's default port filled
// in; nullopt when it cannot be parsed. A stored key belongs to one origin.
std::optional<std::string> url_origin(const std::string& url);

}  // namespace devserver
