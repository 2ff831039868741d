#include "http/stream_request.hpp"

#include "http/outgoing_request.hpp"
#include "http/utf8_decoder.hpp"

namespace vantor::http {
namespace {

// Follows one stream on the network thread. A success head answers the call at once; its body
// then leaves block by block as `sse_chunk`. Every stream that got this far ends with exactly one
// `sse_end`, after all of its chunks.
class RelayReceiver final : public net::Receiver {
 public:
  RelayReceiver(std::string stream_id, platform::Reply reply, platform::EventSink& events)
      : reply_(std::move(reply)),
        events_(events),
        chunk_payload_{{"stream_id", stream_id}, {"chunk", ""}},
        chunk_(chunk_payload_["chunk"].get_ref<std::string&>()),
        stream_id_(std::move(stream_id)) {}

  void on_head(net::ResponseHead head) override {
    status_ = head.status;
    relaying_ = status_ >= 200 && status_ <= 299;
    if (relaying_) reply_.resolve(nullptr);
  }

  void on_body(std::string_view block) override {
    if (!relaying_) {
      refused_body_.append(block);
      return;
    }
    // One payload is reused for the whole stream so that relaying a block allocates nothing.
    chunk_.clear();
    decoder_.decode(block, chunk_);
    send_chunk();
  }

  void on_end(Result<> outcome) override {
    std::string cause = outcome ? "" : outcome.error().text;
    if (status_ == 0) {
      end_with_error("连接失败: " + cause);
      reply_.reject("流式请求连接失败: " + cause);
    } else if (!relaying_) {
      end_with_error("HTTP " + std::to_string(status_) + ": " + (outcome ? decode_utf8(refused_body_) : ""));
      reply_.resolve(nullptr);  // the refusal reaches the page through the event only
    } else {
      chunk_.clear();
      decoder_.finish(chunk_);
      send_chunk();
      if (!outcome)
        end_with_error("流读取错误: " + cause);
      else
        events_.emit("sse_end", OrderedJson{{"stream_id", stream_id_}, {"ok", true}});
    }
  }

 private:
  void send_chunk() {
    if (!chunk_.empty()) events_.emit("sse_chunk", chunk_payload_);
  }

  void end_with_error(std::string error) {
    events_.emit("sse_end", OrderedJson{{"stream_id", stream_id_}, {"ok", false}, {"error", std::move(error)}});
  }

  platform::Reply reply_;
  platform::EventSink& events_;
  OrderedJson chunk_payload_;
  std::string& chunk_;
  std::string stream_id_;
  int status_ = 0;  // 0 until a response head arrives
  bool relaying_ = false;
  std::string refused_body_;
  Utf8Decoder decoder_;
};

}  // namespace

void run_stream_request(const Json& args, platform::Reply reply, const state::AppState& state, net::Network& network,
                        platform::EventSink& events) {
  const Json& request = args.at("request");
  auto prepared = prepare_request(request, state);
  if (!prepared) {
    reply.reject(prepared.error().text);
    return;
  }
  auto& [client, outgoing] = *prepared;
  auto receiver = std::make_unique<RelayReceiver>(request.at("stream_id").get<std::string>(), std::move(reply), events);
  network.start(std::move(client), std::move(outgoing), std::move(receiver));
}

}  // namespace vantor::http
