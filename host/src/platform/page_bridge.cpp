#include "platform/page_bridge.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/deflate.hpp"
#include "platform/fatal.hpp"
#include "platform/page_events.hpp"
#include "platform/scripts.hpp"
#include "platform/url_opener.hpp"

namespace vantor::platform {
namespace {

// The handshake the bridge script sends once its listeners can be called.
constexpr std::string_view kReadyCommand = "__ready";
// The page function that takes one batch of events (scripts/bridge.js).
constexpr std::string_view kDeliverFunction = "__vantorDeliver";

// Replies are one string that the page takes apart (scripts/bridge.js), which is far faster than
// handing it a structured value:
//   "0" + error text
//   "1" + JSON text of the value
//   "2" + JSON text of the value without its body + "\n" + the body as it is
//   "3" + JSON text of the value without its body + "\n" + the address of the body, deflated
// Compact JSON text holds no line break. A body is neither escaped nor parsed a second time, and
// a long one is fetched by the page as bytes: a long string through the message channel is
// converted and copied between processes on the main thread, and arrives later than a fetch,
// which in turn carries a few packed bytes much sooner than many plain ones.
enum class Frame : char { error = '0', value = '1', with_body = '2', body_at = '3' };

std::string framed(Frame kind, std::string_view text, std::optional<std::string_view> after = std::nullopt) {
  std::string reply;
  reply.reserve(1 + text.size() + (after ? 1 + after->size() : 0));
  reply.push_back(static_cast<char>(kind));
  reply.append(text);
  if (after) {
    reply.push_back('\n');
    reply.append(*after);
  }
  return reply;
}

// Bodies up to 64 KiB travel inside their reply, and bodies of ASCII text up to 1 MiB: measured,
// a string with characters beyond ASCII (JSON with Chinese text, say) crosses the channel far
// slower than one without, and the fetch pays off early for it, but only from about a MiB on for
// plain ASCII.
constexpr std::size_t kShortBody = 64 * 1024;
bool travels_inline(std::string_view body) {
  if (body.size() <= kShortBody) return true;
  return body.size() <= 1024 * 1024 &&
         std::ranges::all_of(body, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string random_secret() {
  if (sodium_init() < 0) fatal("无法初始化随机数生成器");
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// The script text with this run's secret in place of its placeholder.
std::string with_secret(std::string_view script, const std::string& secret) {
  constexpr std::string_view placeholder = "__VANTOR_TOKEN__";
  std::string text(script);
  auto at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), secret);
  return text;
}

}  // namespace

struct PageBridge::Shared : std::enable_shared_from_this<Shared> {
  Shared(WorkerPool& workers, std::chrono::steady_clock::duration body_lifetime)
      : pool(workers), kept_body_lifetime(body_lifetime) {}

  WorkerPool& pool;  // outlives the bridge, so it is there while `view` is
  std::mutex lock;
  PageView* view = nullptr;    // from attach until the bridge goes: replies are posted through it
  bool attached = false;       // from attach until detach: the view is there to answer and listen
  std::uint64_t document = 0;  // counts the commits, so a late handshake finds its document gone
  PageEvents page_events;      // serialised [name, payload] pairs, and where they may go
  bool flush_scheduled = false;
  // Reply bodies, deflated, waiting for the console document to fetch them, each under a secret
  // token until a time limit; all let go when that document goes.
  struct KeptBody {
    std::string token;
    std::shared_ptr<const std::string> body;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<KeptBody> kept_bodies;
  std::chrono::steady_clock::duration kept_body_lifetime;

  // Events of one main-loop turn leave together: one delivery is on its way at a time.
  void schedule_flush_locked() {
    if (flush_scheduled || !view) return;
    flush_scheduled = true;
    view->post([self = shared_from_this()] { self->flush(); });
  }

  // Main thread.
  void flush() {
    std::vector<std::string> items;
    PageView* target = nullptr;
    {
      std::lock_guard guard(lock);
      flush_scheduled = false;
      if (!attached) return;
      items = page_events.take();
      target = view;
    }
    if (items.empty()) return;
    std::size_t size = 2;
    for (const auto& item : items) size += item.size() + 1;
    std::string batch;
    batch.reserve(size);
    batch.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) batch.push_back(',');
      batch.append(items[i]);
    }
    batch.push_back(']');
    target->call_page_function(kDeliverFunction, std::move(batch));
  }

  // The console document that was committed as `seen` listens from now on, if it still is the
  // document shown.
  void ready(std::uint64_t seen) {
    std::lock_guard guard(lock);
    if (seen != document) return;
    page_events.ready();
    schedule_flush_locked();
  }

  // Any thread: answers the call of the document `caller` on the main thread, and only while the
  // view is there. The backend's answer is released there too, answered or not. The reply is
  // framed off the main thread, and a long body is looked at and packed on the pool: the thread
  // that answers may be the network thread, which every other request and stream waits for.
  void answer(const std::shared_ptr<PageAnswer>& pending, std::uint64_t caller, Reply::Answer answer) {
    if (answer.body && answer.body->size() > kShortBody) {
      std::lock_guard guard(lock);
      if (!view) return;  // the bridge is gone, and its main loop with it
      pool.post([self = shared_from_this(), pending, caller, head = std::move(answer.text),
                 body = std::move(*answer.body)]() mutable {
        self->answer_long(pending, caller, std::move(head), std::move(body));
      });
      return;
    }
    post_reply(pending, !answer.ok    ? framed(Frame::error, answer.text)
                        : answer.body ? framed(Frame::with_body, answer.text, *answer.body)
                                      : framed(Frame::value, answer.text));
  }

  // On the pool: a value whose body is longer than a short one. Kept, deflated, for the page to
  // fetch when that pays off and the view serves kept bodies, else framed with the body inline.
  void answer_long(const std::shared_ptr<PageAnswer>& pending, std::uint64_t caller, std::string head,
                   std::string body) {
    std::string token = random_secret();
    std::string address;
    {
      std::lock_guard guard(lock);
      if (!view) return;
      if (!travels_inline(body)) address = view->body_address(token);
    }
    auto packed = address.empty() ? std::nullopt : deflated(body);
    if (!packed) {
      post_reply(pending, framed(Frame::with_body, head, body));
      return;
    }
    std::string().swap(body);  // only the packed bytes wait for the page
    std::lock_guard guard(lock);
    if (!view) return;
    view->post([self = shared_from_this(), pending, caller, token = std::move(token), address = std::move(address),
                head = std::move(head), packed = std::make_shared<const std::string>(std::move(*packed))]() mutable {
      if (self->keep_body(caller, std::move(token), std::move(packed)))
        self->deliver(*pending, framed(Frame::body_at, head, address));
      else
        *pending = nullptr;  // the document that asked has gone
    });
  }

  // Any thread: hands `reply` to the page on the main thread.
  void post_reply(const std::shared_ptr<PageAnswer>& pending, std::string reply) {
    std::lock_guard guard(lock);
    if (!view) return;  // the bridge is gone, and its main loop with it
    view->post([self = shared_from_this(), pending, reply = std::move(reply)]() mutable {
      self->deliver(*pending, std::move(reply));
    });
  }

  // Main thread.
  void deliver(PageAnswer& pending, std::string reply) {
    bool there = false;
    {
      std::lock_guard guard(lock);
      there = attached;
    }
    if (there) pending(std::move(reply));
    pending = nullptr;
  }

  // Main thread: keeps `body` under `token` for the document `caller`, unless that document is no
  // longer shown.
  bool keep_body(std::uint64_t caller, std::string token, std::shared_ptr<const std::string> body) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(lock);
    if (!attached || caller != document) return false;
    drop_expired_locked(now);
    kept_bodies.push_back({std::move(token), std::move(body), now + kept_body_lifetime});
    return true;
  }

  // Bodies past their limit go when the next one is kept or asked for, or with their document.
  void drop_expired_locked(std::chrono::steady_clock::time_point now) {
    std::erase_if(kept_bodies, [now](const KeptBody& kept) { return kept.until <= now; });
  }
};

PageBridge::PageBridge(std::string console_origin, const Dispatcher& dispatcher, WorkerPool& pool,
                       std::chrono::steady_clock::duration kept_body_lifetime)
    : console_origin_(std::move(console_origin)),
      dispatcher_(dispatcher),
      pool_(pool),
      secret_(random_secret()),
      shared_(std::make_shared<Shared>(pool, kept_body_lifetime)) {}

PageBridge::~PageBridge() {
  std::lock_guard guard(shared_->lock);
  shared_->view = nullptr;
  shared_->attached = false;
}

std::string PageBridge::bridge_script() const { return with_secret(kBridgeScript, secret_); }

std::string PageBridge::link_hook_script() const { return with_secret(kLinkHookScript, secret_); }

void PageBridge::attach(PageView& view) {
  std::lock_guard guard(shared_->lock);
  shared_->view = &view;
  shared_->attached = true;
}

void PageBridge::detach() {
  std::lock_guard guard(shared_->lock);
  shared_->attached = false;
  shared_->page_events.committed(false);
  shared_->kept_bodies.clear();
}

void PageBridge::committed(std::string_view address) {
  // Only a commit changes the document; a navigation that starts and never commits leaves the
  // console page in place, still listening.
  const std::string& origin = console_origin_;
  bool console = address.starts_with(origin) && address.size() > origin.size() && address[origin.size()] == '/';
  std::lock_guard guard(shared_->lock);
  ++shared_->document;
  shared_->page_events.committed(console);
  shared_->kept_bodies.clear();
}

bool PageBridge::is_console_page() const {
  std::lock_guard guard(shared_->lock);
  return shared_->attached && shared_->page_events.console_committed();
}

bool PageBridge::opens_externally(std::string_view url) const { return is_console_page() && is_external_link(url); }

bool PageBridge::from_console_locked(std::string& message) const {
  // Compared in constant time: how long a refusal takes tells nothing about the secret.
  if (message.size() < secret_.size() || sodium_memcmp(message.data(), secret_.data(), secret_.size()) != 0 ||
      !shared_->attached || !shared_->page_events.console_committed())
    return false;
  message.erase(0, secret_.size());
  return true;
}

void PageBridge::on_call(std::string message, PageAnswer answer) {
  auto pending = std::make_shared<PageAnswer>(std::move(answer));
  std::uint64_t document = 0;
  {
    std::lock_guard guard(shared_->lock);
    if (!from_console_locked(message)) {
      (*pending)(framed(Frame::error, "refused: the page is not the console"));
      return;
    }
    document = shared_->document;
  }
  Reply reply([shared = shared_, pending, document](Reply::Answer outcome) {
    shared->answer(pending, document, std::move(outcome));
  });
  // Parsed on the pool: a page call may carry a large body, and the main thread draws the page.
  pool_.post(
      [&dispatcher = dispatcher_, shared = shared_, document, text = std::move(message), reply = std::move(reply)] {
        auto call = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        auto command = call.is_object() ? call.find("command") : call.end();
        if (command == call.end() || !command->is_string()) {
          reply.reject("malformed command message");
          return;
        }
        const auto& name = command->get_ref<const std::string&>();
        if (name == kReadyCommand) {
          shared->ready(document);
          reply.resolve(nullptr);
          return;
        }
        auto args = call.find("args");
        dispatcher.dispatch(name, args == call.end() ? Json::object() : *args, reply);
      });
}

void PageBridge::on_link(std::string message) {
  PageView* view = nullptr;
  {
    std::lock_guard guard(shared_->lock);
    if (!from_console_locked(message)) return;
    view = shared_->view;
  }
  if (is_external_link(message)) view->open_link(message);
}

std::shared_ptr<const std::string> PageBridge::take_body(std::string_view token) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(shared_->lock);
  if (!shared_->attached || !shared_->page_events.console_committed()) return nullptr;
  shared_->drop_expired_locked(now);
  auto& kept = shared_->kept_bodies;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->token.size() != token.size() || sodium_memcmp(it->token.data(), token.data(), token.size()) != 0) continue;
    auto body = std::move(it->body);
    kept.erase(it);
    return body;
  }
  return nullptr;
}

void PageBridge::emit(std::string_view event, const OrderedJson& payload) {
  std::string item =
      "[" + Json(std::string(event)).dump() + "," + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "]";
  std::lock_guard guard(shared_->lock);
  if (shared_->page_events.add(std::move(item))) shared_->schedule_flush_locked();
}

}  // namespace vantor::platform
