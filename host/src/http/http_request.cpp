#include "http/http_request.hpp"

#include <charconv>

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
    body_.reserve(announced_length());
  }

  // Checked as it arrives, into the one buffer the reply takes over: a long body is neither
  // copied again nor grown step by step (fresh memory is what a long reply costs most).
  void on_body(std::string_view block) override { decoder_.decode(block, body_); }

  void on_end(Result<> outcome) override {
    if (!outcome) {
      reply_.reject(with_prefix(has_head_ ? "读取响应体失败: " : "请求失败: ", std::move(outcome).error()).text);
      return;
    }
    OrderedJson head = OrderedJson::object();
    head["status"] = status_;
    head["headers"] = std::move(headers_);
    decoder_.finish(body_);
    reply_.resolve_with_body(head, std::move(body_));
  }

 private:
  // The length the server announces, as a hint for the buffer only; an absurd one is not believed.
  std::size_t announced_length() const {
    constexpr std::size_t believable = 256u << 20;
    auto length = headers_.find("content-length");
    if (length == headers_.end() || !length->is_string()) return 0;
    const auto& text = length->get_ref<const std::string&>();
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= believable ? value : 0;
  }

  platform::Reply reply_;
  bool has_head_ = false;
  int status_ = 0;
  OrderedJson headers_;
  Utf8Decoder decoder_;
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
