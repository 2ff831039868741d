#pragma once
// The header map a response hands to the page.

#include <string>
#include <vector>

#include "platform/command.hpp"

namespace vantor::http {

// Lower-case names to values, from header lines in the order received: a later line with the same
// name replaces an earlier one, and a line whose value holds anything but visible ASCII and tabs
// is left out.
OrderedJson header_map(const std::vector<std::string>& lines);

}  // namespace vantor::http
