#pragma once
// One request in flight on the network thread: its curl easy handle, the memory curl reads from
// while sending, the tracking that finds the final response head among interim answers, and the
// redirects, which are followed here rather than by curl so that the method changes as a
// browser's would.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "net/network.hpp"

namespace vantor::net {

class Transfer {
 public:
  // Fails with the reason when the request cannot be sent as given (its URL, header names and
  // values); otherwise puts the URL into the form it goes out in.
  static Result<> make_sendable(Request& request);

  // Takes ownership of `easy`.
  Transfer(CURL* easy, std::shared_ptr<HttpClient> client, Request request, std::unique_ptr<Receiver> receiver);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy() const { return easy_; }
  // Called once curl has finished an answer without error, with the handle out of the multi
  // handle: if that answer was a redirect to follow, sets the handle up for the next request and
  // returns true (the caller adds it again).
  bool follow_redirect();
  // Tells the receiver how the transfer ended, given curl's result.
  void finish(CURLcode result);

 private:
  static size_t on_header_line(char* data, size_t size, size_t count, void* self);
  static size_t on_body_block(char* data, size_t size, size_t count, void* self);
  void set_options();
  void set_method_and_body();
  void set_headers();
  void deliver_head();

  std::shared_ptr<HttpClient> client_;
  Request request_;
  std::unique_ptr<Receiver> receiver_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};

  // The response being received; reset by every status line, since redirects and interim
  // answers bring their own heads before the final one.
  ResponseHead head_;
  bool head_has_location_ = false;
  bool head_delivered_ = false;
  // The answer being received is a redirect this transfer follows: its head and body go nowhere.
  bool redirecting_ = false;
  int redirects_ = 0;
  // The end of the client's overall limit, which the request and all its redirects share.
  std::chrono::steady_clock::time_point deadline_;
  std::optional<Error> failure_;  // why the transfer ended, when it was not curl's doing
};

}  // namespace vantor::net
