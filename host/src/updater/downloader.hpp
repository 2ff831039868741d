#pragma once
// The updater's own blocking downloads: one easy handle per request, no cookies, nothing shared
// with the console's HTTP client, so no console session ever reaches the update endpoint.

#include <cstddef>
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
  // Whatever the server says, no answer is held in memory beyond these: a manifest is a few
  // hundred bytes, the program a few dozen megabytes.
  std::size_t max_manifest_bytes = std::size_t{1} << 20;
  std::size_t max_release_bytes = std::size_t{256} << 20;
};

struct Download {
  long status = 0;
  std::string body;
};

class Downloader {
 public:
  explicit Downloader(DownloadLimits limits);

  // GET with redirects followed. Fails with curl's text when no response arrives, and when the
  // answer's body is longer than `max_bytes`.
  Result<Download> get(const std::string& url, const char* accept, std::size_t max_bytes) const;

 private:
  DownloadLimits limits_;
};

}  // namespace vantor::updater
