#include "http/http_request.hpp"

#include "http/outgoing_request.hpp"
#include "http/response_headers.hpp"
#include "http/utf8_decoder.hpp"

namespace vantor::http {
namespace {

// Gathers the whole response on the network thread and answers the call at its end.
class BufferedReceiver final : public net::Receiver {
 public:
  explicit BufferedReceiver(platform::Reply reply) : reply_(std::move(reply)) {}

  void on_head(net::ResponseHead head) override {
    has_head_ = true;
    status_ = head.status;
    headers_ = header_map(head.lines);
  }

  void on_body(std::string_view block) override { body_.append(block); }

  void on_end(Result<> outcome) override {
    if (!outcome) {
      reply_.reject(with_prefix(has_head_ ? "读取响应体失败: " : "请求失败: ", std::move(outcome).error()).text);
      return;
    }
    OrderedJson head = OrderedJson::object();
    head["status"] = status_;
    head["headers"] = std::move(headers_);
    reply_.resolve_with_body(head, decode_utf8(body_));
  }

 private:
  platform::Reply reply_;
  bool has_head_ = false;
  int status_ = 0;
  OrderedJson headers_;
  std::string body_;
};

bool asks_for_stream(const Json& request) {
  auto stream = request.find("stream");
  return stream != request.end() && stream->is_boolean() && stream->get<bool>();
}

}  // namespace

void run_http_request(const Json& args, platform::Reply reply, const state::AppState& state, net::Network& network) {
  const Json& request = args.at("request");
  if (asks_for_stream(request)) {
    reply.reject("流式请求请用 stream_request command");
    return;
  }
  auto prepared = prepare_request(request, state);
  if (!prepared) {
    reply.reject(prepared.error().text);
    return;
  }
  auto& [client, outgoing] = *prepared;
  network.start(std::move(client), std::move(outgoing), std::make_unique<BufferedReceiver>(std::move(reply)));
}

}  // namespace vantor::http
