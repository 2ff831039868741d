#include "updater/downloader.hpp"

#include <curl/curl.h>

#include <memory>

namespace vantor::updater {
namespace {

struct Sink {
  std::string* body;
  std::size_t max_bytes;
  bool too_large = false;
};

std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  if (sink.body->size() + size * count > sink.max_bytes) {
    sink.too_large = true;
    return 0;  // ends the transfer
  }
  sink.body->append(data, size * count);
  return size * count;
}

}  // namespace

Downloader::Downloader(DownloadLimits limits) : limits_(std::move(limits)) {}

Result<Download> Downloader::get(const std::string& url, const char* accept, std::size_t max_bytes) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Error{"could not create an HTTP transfer"};
  std::string accept_header = std::string("Accept: ") + accept;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, accept_header.c_str()),
                                                                      curl_slist_free_all);

  Download response;
  Sink sink{&response.body, max_bytes};
  char error[CURL_ERROR_SIZE] = "";
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // The manifest carries no signature of its own: a transfer that starts on https never follows a
  // redirect to plain http, where anyone on the way could answer in the endpoint's place.
  bool https = url.rfind("https://", 0) == 0;
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits_.connect_timeout_s);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits_.stall_timeout_s);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, limits_.total_timeout_s);
  // An announced length above the limit ends the transfer before its body; the bytes that arrive
  // are counted as well, for answers that announce none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (!limits_.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, limits_.ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  CURLcode rc = curl_easy_perform(h);
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    return Error{"the answer of " + url + " is larger than " + std::to_string(max_bytes) + " bytes"};
  if (rc != CURLE_OK)
    return Error{std::string("request to ") + url + " failed: " + (error[0] ? error : curl_easy_strerror(rc))};
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace vantor::updater
