#include "net/http_client.hpp"

#include <cstdlib>

#include "net/ascii.hpp"
#include "net/curl_global.hpp"

namespace vantor::net {

Result<> ensure_curl_initialised() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) return Error{std::string("libcurl could not be initialised: ") + curl_easy_strerror(result)};
  return {};
}

namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

HttpClient::HttpClient(ClientLimits limits, std::string ca_file, CURLSH* share)
    : limits_(limits), ca_file_(std::move(ca_file)), share_(share) {
  if (!environment("http_proxy")) upper_case_http_proxy_ = environment("HTTP_PROXY");
}

HttpClient::~HttpClient() { curl_share_cleanup(share_); }

void HttpClient::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<HttpClient*>(self)->locks_[data].lock();
}

void HttpClient::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<HttpClient*>(self)->locks_[data].unlock();
}

void HttpClient::set_options(CURL* easy, std::string_view url) const {
  curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  // An empty file name switches the cookie engine on without reading or writing any file.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 90L);
  if (!ca_file_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file_.c_str());
  // An explicit proxy still passes through curl's NO_PROXY check. Each redirect gets its options
  // again for its own address.
  if (upper_case_http_proxy_ && starts_with_ignoring_case(url, "http://"))
    curl_easy_setopt(easy, CURLOPT_PROXY, upper_case_http_proxy_->c_str());
}

Result<std::shared_ptr<HttpClient>> build_http_client(ClientLimits limits, std::string ca_file) {
  if (auto ready = ensure_curl_initialised(); !ready) return ready.error();
  CURLSH* share = curl_share_init();
  if (share == nullptr) return Error{"HTTP client could not be built: no curl share handle"};
  std::shared_ptr<HttpClient> client(new HttpClient(limits, std::move(ca_file), share));
  bool ok = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &HttpClient::lock) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &HttpClient::unlock) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_USERDATA, client.get()) == CURLSHE_OK;
  // The connection pool belongs to the client too, not to the network thread's multi handle: a new
  // client after an address change must not carry on over the old client's connections. All
  // transfers run on the network thread, which is what curl asks of a shared pool.
  for (curl_lock_data data :
       {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT})
    ok = ok && curl_share_setopt(share, CURLSHOPT_SHARE, data) == CURLSHE_OK;
  if (!ok) return Error{"HTTP client could not be built: curl share settings refused"};
  return client;
}

}  // namespace vantor::net
