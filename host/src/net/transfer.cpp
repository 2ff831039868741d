#include "net/transfer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "net/ascii.hpp"
#include "url/whatwg_url.hpp"

namespace vantor::net {
namespace {

// Bytes above 126 are allowed on the way out: the page's text is sent as its UTF-8 bytes.
bool is_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 32 && c != '\t') || c == 127) return false;
  return true;
}

// Headers that describe the message itself (where it goes, how long it is, how it is framed, what
// becomes of the connection): the client writes them, and one from the page could smuggle a
// second request into the connection or send this one elsewhere.
constexpr std::array<std::string_view, 4> kClientHeaders = {"host", "content-length", "transfer-encoding",
                                                            "connection"};

bool is_client_header(std::string_view name) {
  return std::any_of(kClientHeaders.begin(), kClientHeaders.end(),
                     [&](std::string_view own) { return equals_ignoring_case(name, own); });
}

bool has_header(const Request& request, std::string_view name) {
  for (const auto& [key, value] : request.headers)
    if (equals_ignoring_case(key, name)) return true;
  return false;
}

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// "HTTP/1.1 302 Found" -> 302; 0 when the line holds no status code.
int status_of(std::string_view status_line) {
  auto space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  int status = 0;
  std::from_chars(status_line.data() + space + 1, status_line.data() + status_line.size(), status);
  return status;
}

bool is_nonempty_location(std::string_view line) {
  constexpr std::string_view name = "location:";
  if (!starts_with_ignoring_case(line, name)) return false;
  return line.find_first_not_of(" \t", name.size()) != std::string_view::npos;
}

constexpr int kMaxRedirects = 5;

// The statuses a browser follows; any other answer, Location or not, is the final one.
bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string origin_of(const url::HttpUrl& u) {
  return u.scheme + "://" + u.host + ":" + (u.port ? std::to_string(*u.port) : "");
}

void drop_headers(Request& request, std::initializer_list<std::string_view> names) {
  std::erase_if(request.headers, [&](const auto& header) {
    return std::any_of(names.begin(), names.end(), [&](auto name) { return equals_ignoring_case(header.first, name); });
  });
}

}  // namespace

Result<> Transfer::make_sendable(Request& request) {
  for (const auto& [name, value] : request.headers) {
    if (!is_header_name(name)) return Error{"invalid HTTP header name: " + name};
    if (!is_header_value(value)) return Error{"invalid HTTP header value for " + name};
    if (is_client_header(name)) return Error{"invalid HTTP header: " + name + " is set by the client, not the page"};
  }
  // Parsed as a browser would, and sent in the parser's form: curl would refuse a space in the
  // path outright, and a fragment never goes on the wire.
  auto parsed = url::parse_http_url(request.url);
  if (!parsed) return Error{"invalid URL: " + request.url};
  request.url = parsed->href_without_fragment();
  return {};
}

Transfer::Transfer(CURL* easy, std::shared_ptr<HttpClient> client, Request request, std::unique_ptr<Receiver> receiver)
    : client_(std::move(client)),
      request_(std::move(request)),
      receiver_(std::move(receiver)),
      easy_(easy),
      deadline_(std::chrono::steady_clock::now() + client_->limits().total) {
  set_options();
}

void Transfer::set_options() {
  curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
  // The URL is already in its parsed form; curl is not to normalise it a second time.
  curl_easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
  // Proxy CONNECT answers would otherwise look like a response head of their own.
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header_line);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body_block);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  client_->set_options(easy_, request_.url);
  // The client's overall limit is for the whole request, every redirect included: each hop gets
  // what is left of it (never 0, which curl reads as no limit at all).
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
  set_method_and_body();
  set_headers();
}

bool Transfer::follow_redirect() {
  if (!redirecting_) return false;
  char* location = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &location);
  auto next = location ? url::parse_http_url(location) : std::nullopt;
  if (!next) {
    failure_ = Error{std::string("invalid redirect location: ") + (location ? location : "")};
    return false;
  }
  if (redirects_ == kMaxRedirects) {
    failure_ = Error{"Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed"};
    return false;
  }
  auto current = url::parse_http_url(request_.url);
  // Whatever the method, the next request would carry the session's cookies, and after 307 or 308
  // the page's body, where anyone on the way can read them.
  if (current && current->scheme == "https" && next->scheme == "http") {
    failure_ = Error{"redirect from https to http refused: " + next->href_without_fragment()};
    return false;
  }
  if (std::chrono::steady_clock::now() >= deadline_) {
    failure_ = Error{"Operation timed out after " + std::to_string(client_->limits().total.count()) +
                     " milliseconds, redirects included"};
    return false;
  }
  ++redirects_;

  // What a browser does: 303 makes every method but GET a GET, 301 and 302 do so for POST only;
  // the body, and the headers that describe it, go with the old method.
  const int status = head_.status;
  std::string& method = request_.method;
  if ((status == 303 && method != "GET") || ((status == 301 || status == 302) && method == "POST")) {
    method = "GET";
    request_.body.reset();
    drop_headers(request_, {"content-type", "content-encoding", "content-language", "content-location"});
  }
  // Credentials the page gave for one origin are not handed to another.
  if (!current || origin_of(*current) != origin_of(*next))
    drop_headers(request_, {"authorization", "proxy-authorization", "cookie"});
  request_.url = next->href_without_fragment();

  head_ = {};
  head_has_location_ = false;
  redirecting_ = false;
  error_[0] = '\0';
  curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  // libcurl 7.88 forgets the handle's list of cookie files on a reset without freeing it; clearing
  // the list first frees it. The cookies themselves live in the client's share and stay.
  curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, nullptr);
  // Keeps the handle's connections, caches and cookies; every option is set again.
  curl_easy_reset(easy_);
  set_options();
  return true;
}

Transfer::~Transfer() {
  // The easy handle goes first: the client's share handle cannot be released while one uses it.
  curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

void Transfer::set_method_and_body() {
  const std::string& method = request_.method;
  // POST, PUT and PATCH always state their body length, an empty body as zero.
  bool carries_body = request_.body || method == "POST" || method == "PUT" || method == "PATCH";
  if (carries_body) {
    const std::string& body = request_.body ? *request_.body : request_.body.emplace();
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
    if (method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

void Transfer::set_headers() {
  bool had_content_type = has_header(request_, "content-type");
  for (const auto& [name, value] : request_.headers) {
    // curl reads "Name:" as "drop this header"; "Name;" sends it with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    header_list_ = curl_slist_append(header_list_, line.c_str());
  }
  // curl would add a form content type to any body and ask large bodies to wait for
  // "100 Continue"; this client sends neither.
  if (!had_content_type) header_list_ = curl_slist_append(header_list_, "Content-Type:");
  header_list_ = curl_slist_append(header_list_, "Expect:");
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);
}

size_t Transfer::on_header_line(char* data, size_t size, size_t count, void* self) {
  auto& t = *static_cast<Transfer*>(self);
  std::string_view line = without_line_end(std::string_view(data, size * count));
  if (t.head_delivered_) return size * count;  // trailers of a chunked body
  if (line.starts_with("HTTP/")) {
    t.head_.status = status_of(line);
    t.head_.lines.clear();
    t.head_has_location_ = false;
  } else if (!line.empty()) {
    t.head_has_location_ = t.head_has_location_ || is_nonempty_location(line);
    t.head_.lines.emplace_back(line);
  } else {
    int status = t.head_.status;
    t.redirecting_ = is_followed_redirect(status) && t.head_has_location_;
    if (status >= 200 && !t.redirecting_) t.deliver_head();
  }
  return size * count;
}

size_t Transfer::on_body_block(char* data, size_t size, size_t count, void* self) {
  auto& t = *static_cast<Transfer*>(self);
  if (t.redirecting_) return size * count;
  t.deliver_head();
  if (size * count > 0) t.receiver_->on_body(std::string_view(data, size * count));
  return size * count;
}

void Transfer::deliver_head() {
  if (head_delivered_) return;
  head_delivered_ = true;
  if (head_.status == 0) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    head_.status = static_cast<int>(status);
  }
  receiver_->on_head(std::move(head_));
}

void Transfer::finish(CURLcode result) {
  if (failure_) {
    receiver_->on_end(*failure_);
    return;
  }
  if (result != CURLE_OK) {
    receiver_->on_end(Error{error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(result))});
    return;
  }
  deliver_head();
  receiver_->on_end({});
}

}  // namespace vantor::net
