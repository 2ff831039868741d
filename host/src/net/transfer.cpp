#include "net/transfer.hpp"

#include <charconv>
#include <string_view>

#include "net/ascii.hpp"

namespace vantor::net {
namespace {

// Bytes above 126 are allowed on the way out: the page's text is sent as its UTF-8 bytes.
bool is_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 32 && c != '\t') || c == 127) return false;
  return true;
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

}  // namespace

std::optional<std::string> Transfer::invalid_request(const Request& request) {
  for (const auto& [name, value] : request.headers) {
    if (!is_header_name(name)) return "invalid HTTP header name: " + name;
    if (!is_header_value(value)) return "invalid HTTP header value for " + name;
  }
  return std::nullopt;
}

Transfer::Transfer(CURL* easy, std::shared_ptr<HttpClient> client, Request request,
                   std::unique_ptr<Receiver> receiver)
    : client_(std::move(client)), request_(std::move(request)), receiver_(std::move(receiver)), easy_(easy) {
  curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
  // Proxy CONNECT answers would otherwise look like a response head of their own.
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header_line);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body_block);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  client_->configure(easy_, request_.url);
  set_method_and_body();
  set_headers();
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
    bool followed_redirect = status >= 300 && status < 400 && t.head_has_location_;
    if (status >= 200 && !followed_redirect) t.deliver_head();
  }
  return size * count;
}

size_t Transfer::on_body_block(char* data, size_t size, size_t count, void* self) {
  auto& t = *static_cast<Transfer*>(self);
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
  if (result != CURLE_OK) {
    receiver_->on_end(error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(result)));
    return;
  }
  deliver_head();
  receiver_->on_end(std::nullopt);
}

}  // namespace vantor::net
