#include "models_endpoint.hpp"

#include <httplib.h>

#include <atomic>
#include <thread>

namespace devtest {

struct ModelsEndpoint::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<int> requests{0};
};

ModelsEndpoint::ModelsEndpoint(std::string key) : impl_(std::make_unique<Impl>()) {
  impl_->server.Get("/v1/models", [this, key](const httplib::Request& req, httplib::Response& res) {
    ++impl_->requests;
    const std::string presented = req.get_header_value("Authorization");
    if (presented != "Bearer " + key) {
      // Like real providers, the refusal quotes the key it was given.
      res.status = 401;
      res.set_content(R"({"error":{"message":"Incorrect API key provided: )" +
                          (presented.size() > 7 ? presented.substr(7) : presented) + R"("}})",
                      "application/json");
      return;
    }
    res.set_content(R"({"object":"list","data":[{"id":"test-model","object":"model"}]})", "application/json");
  });
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

ModelsEndpoint::~ModelsEndpoint() {
  impl_->server.stop();
  impl_->thread.join();
}

std::string ModelsEndpoint::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/v1"; }

int ModelsEndpoint::requests() const { return impl_->requests; }

}  // namespace devtest
