#pragma once
// Publication times of releases: RFC 3339 in, the display form of update records out.

#include <optional>
#include <string>
#include <string_view>

namespace vantor::updater {

// "2025-01-15T08:30:00Z" -> "2025-01-15 8:30:00.0 +00:00:00": hour without a leading zero, the
// fraction without trailing zeros but at least one digit, the offset kept as written with seconds.
// nullopt when `rfc3339` is not a valid RFC 3339 date-time.
std::optional<std::string> format_pub_date(std::string_view rfc3339);

}  // namespace vantor::updater
