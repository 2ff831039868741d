#pragma once
// `show_notification`: the page hands over a title and a text, the host shows them as a system
// notification and answers once it has gone: whether the operator clicked it (the host has then
// brought the window forward; the page shows what it was about). `notification_setting` reads
// the operator's switch, or sets it when given `enabled`; while it is off nothing is shown.

#include <vector>

#include "platform/command.hpp"
#include "platform/notifier.hpp"
#include "state/store_service.hpp"

namespace vantor::notices {

// Longest title and text accepted, in bytes: a notification is a line or two, not a report.
inline constexpr std::size_t kMaxTitleBytes = 200;
inline constexpr std::size_t kMaxBodyBytes = 2000;

std::vector<platform::Command> notice_commands(platform::Notifier& notifier, state::StoreService& stores);

}  // namespace vantor::notices
