#pragma once
// A loopback OpenAI-compatible endpoint for the connectivity test: GET /v1/models answers 200
// for the expected bearer key and 401 otherwise, quoting the key it was given.

#include <memory>
#include <string>

namespace devtest {

class ModelsEndpoint {
 public:
  explicit ModelsEndpoint(std::string key);
  ~ModelsEndpoint();
  std::string base_url() const;  // http://127.0.0.1:PORT/v1
  int requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devtest
