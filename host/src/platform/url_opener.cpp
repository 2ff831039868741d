/*
 * Compares a link's first characters, case-sensitively, with four schemes; an empty one matches
 * none.
 */
#include "platform/url_opener.hpp"

namespace vantor::platform {
bool is_external_link(std::string_view url) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"})
    if (url.starts_with(scheme)) return true;
  return false;
}
}  // namespace vantor::platform
