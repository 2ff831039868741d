/*
 * Tests a models endpoint with one GET and reports success, latency or a short reason.
 * probe_models builds the address, lets collect keep the start of the answer, and passes failure
 * texts from the transfer or the endpoint through without_key before they enter the result.
 * Success depends on the status alone; the body is not parsed. The two address helpers work on
 * text only and open no connection.
 */
#include "llm_probe.hpp"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <memory>

namespace devserver {

namespace {

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  auto* body = static_cast<std::string*>(out);
  // Only the start of an error body is ever shown.
  if (body->size() < 4096) body->append(data, std::min(size * n, 4096 - body->size()));
  // Claims the whole chunk even when part was dropped, since curl aborts the transfer on a smaller
  // count.
  return size * n;
}

// Providers often quote the presented key in a refusal, whole or with its middle starred out
// ("sk-abc12****wxyz"). Every run of five or more characters that also occurs in the key is
// starred, so no reason text carries a recognisable piece of it; the last four characters are
// already public as the key's hint.
std::string without_key(const std::string& text, const std::string& key) {
  if (key.empty()) return text;
  // A key shorter than five characters is starred only where it occurs whole.
  const std::size_t shortest = std::min<std::size_t>(5, key.size());
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t longest = 0;
    // Grows the run until it no longer occurs in the key; a longer one could not match either.
    // With key "abcdefghij", the text "abcdef**ghij" becomes "*****ghij": six characters turn into
    // three stars, while the last four are too short a run.
    for (std::size_t n = shortest; i + n <= text.size() && key.find(text.data() + i, 0, n) != std::string::npos; ++n)
      longest = n;
    if (longest == 0) {
      out += text[i++];
    } else {
      out += "***";
      i += longest;
    }
  }
  return out;
}

}  // namespace

// Something must follow the scheme, and the scheme must be in lower case.
bool is_http_url(const std::string& url) {
  return (url.rfind("http://", 0) == 0 && url.size() > 7) || (url.rfind("https://", 0) == 0 && url.size() > 8);
}

std::optional<std::string> url_origin(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto part = [&](CURLUPart which, unsigned int flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out(text);
    curl_free(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // Path and user info are left out. An https address without a port gets 443, so it equals one
  // that spells the port out.
  const auto scheme = part(CURLUPART_SCHEME, 0), host = part(CURLUPART_HOST, 0),
             port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return *scheme + "://" + *host + ":" + *port;
}

ProbeResult probe_models(const std::string& base_url, const std::string& api_key, long timeout_seconds) {
  ProbeResult result;
  std::string url = base_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/models";

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    result.error = "无法初始化 HTTP 客户端";
    return result;
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  // Appending returns the list's head, so ownership is released and taken back each time. curl
  // does not copy the list, which must outlive the transfer.
  headers.reset(curl_slist_append(headers.release(), ("Authorization: Bearer " + api_key).c_str()));
  headers.reset(curl_slist_append(headers.release(), "Accept: application/json"));
  std::string body;
  char error[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  // Connecting gets at most 5 seconds of the total: a timeout of 10 allows 5, a timeout of 3
  // allows 3.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, std::min(timeout_seconds, 5L));
  curl_easy_setopt(h, CURLOPT_TIMEOUT, timeout_seconds);
  // Keeps curl from using signals for timeouts, which is unsuitable in a process with many
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);

  const auto start = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(h);
  // Taken before the result is checked, so failed transfers report a latency too.
  result.latency_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (rc != CURLE_OK) {
    result.error = without_key(error[0] ? error : curl_easy_strerror(rc), api_key);
    return result;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // curl follows no redirects unless told to, so a 3xx answer counts as a failure.
  if (status < 200 || status > 299) {
    result.error =
        "HTTP " + std::to_string(status) + (body.empty() ? "" : ": " + without_key(body.substr(0, 200), api_key));
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace devserver
