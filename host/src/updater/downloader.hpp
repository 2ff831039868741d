#pragma once
// The updater's own blocking downloads: one easy handle per request, no cookies, nothing shared
// with the console's HTTP client, so no console session ever reaches the update endpoint.

#include <string>

#include "result.hpp"

namespace vantor::updater {

struct DownloadLimits {
  std::string ca_file;  // empty: the system CA store
  long connect_timeout_s = 10;
  // A transfer slower than 1 byte/s for this long is abandoned, so a stalled server cannot hold a
  // worker thread forever.
  long stall_timeout_s = 60;
  // Nor can a server that trickles: every request ends after this long, download included.
  long total_timeout_s = 300;
};

struct Download {
  long status = 0;
  std::string body;
};

class Downloader {
 public:
  explicit Downloader(DownloadLimits limits);

  // GET with redirects followed. Fails with curl's text when no response arrives.
  Result<Download> get(const std::string& url, const char* accept) const;

 private:
  DownloadLimits limits_;
};

}  // namespace vantor::updater
