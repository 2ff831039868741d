#pragma once
// The page's update commands (`check_update`, `install_update`), the `update_available` event and
// the one background check at start-up.

#include <vector>

#include "platform/command.hpp"
#include "platform/worker_pool.hpp"
#include "updater/updater.hpp"

namespace vantor::updater {

// Runs one update check and returns its UpdateCheckResult record; a newer release is announced
// with `update_available` before this returns. Fails ("初始化 updater 失败: …") only when the
// updater cannot be obtained; a failed check is a "check_failed" record.
Result<OrderedJson> run_update_check(const Updater& updater, platform::EventSink& events);

// Checks again, downloads, verifies and installs the newer release. In the product it does not
// return on success (the program is replaced and started again). Fails with the page's error text.
Result<> run_install_update(const Updater& updater);

// `check_update` and `install_update`. Their work runs on `update_work`, threads of its own, so
// that a slow update server never holds a thread that page calls need. Both keep references to
// `updater`, `events` and `update_work`, which must outlive every call.
std::vector<platform::Command> update_commands(const Updater& updater, platform::EventSink& events,
                                               platform::WorkerPool& update_work);

// Posts the start-up check to `update_work`; its result is discarded, a newer release shows only
// as the `update_available` event.
void start_background_check(const Updater& updater, platform::EventSink& events, platform::WorkerPool& update_work);

}  // namespace vantor::updater
