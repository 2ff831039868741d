/*
 * Builds two commands, each pairing an argument check with a handler that answers through a Reply.
 * Showing a notification first consults the stored switch, then leaves the answer to the
 * notifier's callback; the settings command writes that same switch when given a value and answers
 * with what the store holds. The handlers read arguments without testing types, relying on the
 * checks having passed.
 */
#include "notices/notice_commands.hpp"

#include <string>

#include "platform/args.hpp"
#include "state/notification_settings.hpp"

namespace vantor::notices {
namespace {

using platform::Command;
using platform::Notifier;
using platform::Reply;

bool is_blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

Result<> check_notice(const Json& args) {
  if (auto shape =
          platform::check_args("show_notification", args,
                               {{"title", platform::ArgKind::String, true}, {"body", platform::ArgKind::String, true}});
      !shape)
    return shape;
  // Safe to index only after the shape check: operator[] on a const object requires the key to
  // exist, and get_ref throws on another type.
  const auto& title = args["title"].get_ref<const std::string&>();
  const auto& body = args["body"].get_ref<const std::string&>();
  if (is_blank(title)) return Error{"show_notification: 标题为空"};
  // Counted in UTF-8 bytes, not characters: at three bytes each, 66 Chinese characters (198 bytes)
  // pass and 67 (201) fail.
  if (title.size() > kMaxTitleBytes) return Error{"show_notification: 标题过长"};
  if (body.size() > kMaxBodyBytes) return Error{"show_notification: 内容过长"};
  return {};
}

void show(Notifier& notifier, state::StoreService& stores, const Json& args, const Reply& reply) {
  if (!state::load_notifications_enabled(stores)) {
    // Being switched off is a normal answer, not a rejection, and carries no `clicked`.
    reply.resolve(OrderedJson{{"shown", false}});
    return;
  }
  // The callback holds its own copy of `reply`, which keeps the call open until the outcome
  // arrives.
  notifier.show(args["title"].get<std::string>(), args["body"].get<std::string>(),
                [reply](Result<Notifier::Outcome> outcome) {
                  if (!outcome) {
                    reply.reject(with_prefix("通知失败: ", std::move(outcome).error()).text);
                    return;
                  }
                  reply.resolve(OrderedJson{{"shown", true}, {"clicked", *outcome == Notifier::Outcome::Clicked}});
                });
}

void setting(state::StoreService& stores, const Json& args, const Reply& reply) {
  // A null `enabled` counts as absent and only reads the switch.
  if (auto enabled = args.find("enabled"); enabled != args.end() && !enabled->is_null()) {
    if (auto saved = state::save_notifications_enabled(stores, enabled->get<bool>()); !saved) {
      reply.answer(saved);
      return;
    }
  }
  reply.resolve(OrderedJson{{"enabled", state::load_notifications_enabled(stores)}});
}

}  // namespace

std::vector<Command> notice_commands(Notifier& notifier, state::StoreService& stores) {
  std::vector<Command> commands;
  // Notifier and stores are captured by reference, so both must outlive the returned commands.
  commands.push_back({"show_notification", check_notice,
                      [&notifier, &stores](const Json& args, Reply reply) { show(notifier, stores, args, reply); }});
  commands.push_back(
      {"notification_setting",
       [](const Json& args) {
         return platform::check_args("notification_setting", args, {{"enabled", platform::ArgKind::Boolean, false}});
       },
       [&stores](const Json& args, Reply reply) { setting(stores, args, reply); }});
  return commands;
}

}  // namespace vantor::notices
