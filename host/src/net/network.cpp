/*
 * Runs transfers on one thread around a curl multi handle. start() queues a request under a lock
 * and wakes the thread; run() takes the whole queue, turns each entry into a Transfer, lets curl
 * work, then either re-adds a redirected handle or ends the transfer. The lock guards only the
 * queue and the stop flag, since `active` belongs to the thread alone.
 */
#include "net/network.hpp"

#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "net/curl_global.hpp"
#include "net/transfer.hpp"

namespace vantor::net {

struct Network::Impl {
  struct Pending {
    std::shared_ptr<HttpClient> client;
    Request request;
    std::unique_ptr<Receiver> receiver;
  };

  CURLM* multi = nullptr;
  std::mutex queue_lock;
  std::vector<Pending> queue;  // handed over by start(), taken by the network thread
  bool stopping = false;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;  // network thread only
  std::thread thread;

  void run();
  void begin(Pending pending);
  void collect_finished();
};

void Network::Impl::run() {
  std::vector<Pending> taken;
  for (;;) {
    {
      std::lock_guard lock(queue_lock);
      if (stopping) break;
      // `taken` is empty here, so the swap empties the queue. Receivers are called after the lock
      // is released, so one may call start() without deadlocking.
      taken.swap(queue);
    }
    for (Pending& pending : taken) begin(std::move(pending));
    taken.clear();
    int running = 0;
    curl_multi_perform(multi, &running);
    collect_finished();
    // Returns early for socket activity, curl's own timers, or a wake-up from start().
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // A handle has to leave the multi handle before its Transfer cleans it up.
  for (auto& [easy, transfer] : active) curl_multi_remove_handle(multi, easy);
  active.clear();
}

void Network::Impl::begin(Pending pending) {
  if (auto sendable = Transfer::make_sendable(pending.request); !sendable) {
    pending.receiver->on_end(std::move(sendable));
    return;
  }
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    pending.receiver->on_end(Error{curl_easy_strerror(CURLE_OUT_OF_MEMORY)});
    return;
  }
  auto transfer = std::make_unique<Transfer>(easy, std::move(pending.client), std::move(pending.request),
                                             std::move(pending.receiver));
  CURLMcode added = curl_multi_add_handle(multi, transfer->easy());
  if (added != CURLM_OK) {
    transfer->finish(CURLE_FAILED_INIT);
    return;
  }
  active.emplace(transfer->easy(), std::move(transfer));
}

void Network::Impl::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    // Copied out first: removing the handle invalidates `message`.
    CURLcode result = message->data.result;
    curl_multi_remove_handle(multi, easy);
    Transfer& transfer = *active.at(easy);
    // False also covers a refused redirect, whose stored reason finish() then reports despite
    // CURLE_OK.
    if (result == CURLE_OK && transfer.follow_redirect()) {
      if (curl_multi_add_handle(multi, easy) == CURLM_OK) continue;
      result = CURLE_FAILED_INIT;
    }
    // The entry leaves the map before the receiver hears of the end; the Transfer dies with this
    // statement.
    active.extract(easy).mapped()->finish(result);
  }
}

Network::Network() : impl_(std::make_unique<Impl>()) {
  if (auto ready = ensure_curl_initialised(); !ready) throw std::runtime_error(ready.error().text);
  impl_->multi = curl_multi_init();
  if (impl_->multi == nullptr) throw std::runtime_error("network could not start: no curl multi handle");
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

Network::~Network() {
  {
    std::lock_guard lock(impl_->queue_lock);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  // The thread must be done with the multi handle before it is freed.
  impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
}

void Network::start(std::shared_ptr<HttpClient> client, Request request, std::unique_ptr<Receiver> receiver) {
  {
    std::lock_guard lock(impl_->queue_lock);
    impl_->queue.push_back({std::move(client), std::move(request), std::move(receiver)});
  }
  // A wake-up sent while the thread is not polling makes its next poll return at once, so the
  // request does not wait out the 1000 ms.
  curl_multi_wakeup(impl_->multi);
}

}  // namespace vantor::net
