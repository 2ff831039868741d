/*
 * Connects the page to the updater. Command handlers only post a job to the update pool; the job
 * opens a new session from the configuration, checks the endpoint, and answers through the reply
 * it was given. No release is remembered between commands, so an install makes its own check and
 * may find a different release from the one the page was shown.
 */
#include "updater/update_commands.hpp"

#include "platform/args.hpp"

namespace vantor::updater {
namespace {

constexpr const char* kInitFailed = "初始化 updater 失败: ";
constexpr const char* kCheckFailed = "检查更新失败: ";

OrderedJson record(bool available, const char* status, const Version& current) {
  OrderedJson r;
  r["available"] = available;
  r["status"] = status;
  r["current_version"] = current.to_string();
  return r;
}

}  // namespace

Result<OrderedJson> run_update_check(const Updater& updater, platform::EventSink& events) {
  auto session = updater.open();
  if (!session) return with_prefix(kInitFailed, std::move(session).error());
  auto release = session->check();
  if (!release) {
    OrderedJson failed = record(false, "check_failed", session->current_version());
    // The failure goes into the body of a successful result, so the caller still gets a record
    // with the current version. Only a failed open is returned as an error.
    failed["body"] = with_prefix(kCheckFailed, std::move(release).error()).text;
    return failed;
  }
  // The outer result holds a success here; the empty optional inside it means that nothing newer
  // is offered.
  if (!*release) return record(false, "up_to_date", session->current_version());

  const Release& newer = **release;
  OrderedJson result = record(true, "update_available", session->current_version());
  result["version"] = newer.version.to_string();
  // A release without a date or notes leaves the key out of the record.
  if (newer.date) result["date"] = *newer.date;
  if (newer.notes) result["body"] = *newer.notes;
  events.emit("update_available", result);
  return result;
}

Result<> run_install_update(const Updater& updater) {
  auto session = updater.open();
  if (!session) return with_prefix(kInitFailed, std::move(session).error());
  auto release = session->check();
  if (!release) return with_prefix(kCheckFailed, std::move(release).error());
  // Nothing to install is an error here, while the check reports the same state as "up_to_date".
  if (!*release) return Error{"没有可用更新"};
  return with_prefix("下载安装失败: ", session->download_and_install(**release));
}

std::vector<platform::Command> update_commands(const Updater& updater, platform::EventSink& events,
                                               platform::WorkerPool& update_work) {
  return {
      platform::Command{"check_update", platform::no_arguments("check_update"),
                        [&updater, &events, &update_work](const Json&, platform::Reply reply) {
                          // The job may run after the handler has returned, so the reply is
                          // captured by value; the updater and events are captured by reference.
                          update_work.post(
                              [&updater, &events, reply] { reply.answer(run_update_check(updater, events)); });
                        }},
      platform::Command{"install_update", platform::no_arguments("install_update"),
                        [&updater, &update_work](const Json&, platform::Reply reply) {
                          update_work.post([&updater, reply] { reply.answer(run_install_update(updater)); });
                        }},
  };
}

void start_background_check(const Updater& updater, platform::EventSink& events, platform::WorkerPool& update_work) {
  // Its result is not wanted: a newer release shows as the event, and the page asks again when it
  // shows the banner.
  update_work.post([&updater, &events] { (void)run_update_check(updater, events); });
}

}  // namespace vantor::updater
