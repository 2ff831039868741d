#pragma once
// The page's commands wired to the services behind them, and the start-up update check.

#include <cstddef>

#include "net/network.hpp"
#include "platform/dispatcher.hpp"
#include "platform/notifier.hpp"
#include "platform/save_dialog.hpp"
#include "platform/worker_pool.hpp"
#include "state/app_state.hpp"
#include "state/store_service.hpp"
#include "updater/updater.hpp"

namespace vantor::app {

// Threads that run page calls and settings file work.
inline constexpr std::size_t kPageWorkers = 4;
// Threads of the update checks, downloads and installs: never the page's.
inline constexpr std::size_t kUpdateWorkers = 2;

struct ConsoleServices {
  state::AppState& state;
  state::StoreService& stores;
  net::Network& network;
  const updater::Updater& updater;
  platform::EventSink& events;
  platform::WorkerPool& update_work;
  platform::SaveDialog& save_dialog;
  platform::Notifier& notifier;
  // Threads of the page's calls, which also write the files the operator saves.
  platform::WorkerPool& page_work;
};

// Adds the command table to `dispatcher` and starts the background update check. Every reference
// must outlive the dispatcher's use.
void install_console(platform::Dispatcher& dispatcher, const ConsoleServices& services);

}  // namespace vantor::app
