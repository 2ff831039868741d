#include "updater/update_commands.hpp"

#include <stdexcept>

#include "platform/args.hpp"

namespace vantor::updater {
namespace {

constexpr const char* kInitFailed = "初始化 updater 失败: ";
constexpr const char* kCheckFailed = "检查更新失败: ";

UpdateSession open_or_throw(const Updater& updater) {
  try {
    return updater.open();
  } catch (const std::exception& e) {
    throw std::runtime_error(kInitFailed + std::string(e.what()));
  }
}

OrderedJson record(bool available, const char* status, const Version& current) {
  OrderedJson r;
  r["available"] = available;
  r["status"] = status;
  r["current_version"] = current.to_string();
  return r;
}

}  // namespace

OrderedJson run_update_check(const Updater& updater, platform::EventSink& events) {
  UpdateSession session = open_or_throw(updater);
  std::optional<Release> release;
  try {
    release = session.check();
  } catch (const std::exception& e) {
    OrderedJson failed = record(false, "check_failed", session.current_version());
    failed["body"] = kCheckFailed + std::string(e.what());
    return failed;
  }
  if (!release) return record(false, "up_to_date", session.current_version());

  OrderedJson result = record(true, "update_available", session.current_version());
  result["version"] = release->version.to_string();
  if (release->date) result["date"] = *release->date;
  if (release->notes) result["body"] = *release->notes;
  events.emit("update_available", result);
  return result;
}

void run_install_update(const Updater& updater) {
  UpdateSession session = open_or_throw(updater);
  std::optional<Release> release;
  try {
    release = session.check();
  } catch (const std::exception& e) {
    throw std::runtime_error(kCheckFailed + std::string(e.what()));
  }
  if (!release) throw std::runtime_error("没有可用更新");
  try {
    session.download_and_install(*release);
  } catch (const std::exception& e) {
    throw std::runtime_error("下载安装失败: " + std::string(e.what()));
  }
}

std::vector<platform::Command> update_commands(const Updater& updater, platform::EventSink& events, platform::WorkerPool& update_work) {
  return {
      platform::Command{"check_update", platform::no_arguments("check_update"),
              [&updater, &events, &update_work](const Json&, platform::Reply reply) {
                update_work.post([&updater, &events, reply] {
                  try {
                    reply.resolve(run_update_check(updater, events));
                  } catch (const std::exception& e) {
                    reply.reject(e.what());
                  }
                });
              }},
      platform::Command{"install_update", platform::no_arguments("install_update"),
              [&updater, &update_work](const Json&, platform::Reply reply) {
                update_work.post([&updater, reply] {
                  try {
                    run_install_update(updater);
                    reply.resolve(nullptr);
                  } catch (const std::exception& e) {
                    reply.reject(e.what());
                  }
                });
              }},
  };
}

void start_background_check(const Updater& updater, platform::EventSink& events, platform::WorkerPool& update_work) {
  update_work.post([&updater, &events] {
    try {
      run_update_check(updater, events);
    } catch (const std::exception&) {
      // Silent by design: the page asks again when it shows the banner.
    }
  });
}

}  // namespace vantor::updater
