#include "app/startup.hpp"

#include <cstdio>
#include <future>
#include <memory>
#include <optional>

#include "app/app_spec.hpp"
#include "app/command_table.hpp"
#include "net/http_client.hpp"
#include "net/network.hpp"
#include "platform/app_data.hpp"
#include "platform/dispatcher.hpp"
#include "platform/fatal.hpp"
#include "platform/large_stack.hpp"
#include "platform/self_update.hpp"
#include "platform/webview_app.hpp"
#include "platform/worker_pool.hpp"
#include "state/app_state.hpp"
#include "state/server_url.hpp"
#include "state/server_url_settings.hpp"
#include "state/store_service.hpp"
#include "updater/program_installer.hpp"
#include "updater/updater.hpp"

namespace vantor::app {
namespace {

// Builds the program's description on a short-lived thread with a large stack, joined at once.
platform::AppSpec materialise_spec() {
  std::optional<platform::AppSpec> spec;
  auto ran = platform::run_with_stack(8 * 1024 * 1024, [&spec] {
    try {
      spec = make_app_spec();
    } catch (...) {
      // Reported below: the program cannot start without it.
    }
  });
  if (!ran) platform::fatal("无法启动配置线程");
  if (!spec) platform::fatal("无法生成应用配置");
  return std::move(*spec);
}

std::shared_ptr<net::HttpClient> build_client_or_die() {
  auto client = net::build_http_client();
  if (!client) platform::fatal(with_prefix("HTTP client 构建失败: ", std::move(client).error()).text);
  return std::move(*client);
}

}  // namespace

int run_console() {
  platform::WorkerPool pool(kPageWorkers);
  platform::WorkerPool update_work(kUpdateWorkers);
  platform::Dispatcher dispatcher;
  net::Network network;
  // Services, in their order: the URL opener lives in the window layer; then the settings store;
  // then the updater.
  state::StoreService stores(platform::app_data_dir);
  updater::Config update_config = updater::product_config();
  // Installing ends this process like closing the window does, so the stores are written first.
  update_config.installer =
      std::make_shared<updater::ProgramInstaller>(platform::FilePath{}, [&stores](const platform::FilePath& program) {
        stores.save_all();
        return platform::restart_as(program);
      });
  updater::Updater updater(std::move(update_config));

  platform::WebViewApp app(materialise_spec(), dispatcher, pool);
  std::unique_ptr<state::AppState> state;

  auto setup = [&] {
    // The main thread waits here; page calls are dispatched only once the loop runs.
    std::promise<std::string> loaded;
    auto address = loaded.get_future();
    pool.post([&] {
      try {
        loaded.set_value(state::load_server_url(stores));
      } catch (...) {
        loaded.set_exception(std::current_exception());
      }
    });
    std::string server_url;
    try {
      server_url = address.get();
    } catch (...) {
      server_url = state::DEFAULT_SERVER_URL;
    }
    state = std::make_unique<state::AppState>(build_client_or_die(), server_url);

    install_console(dispatcher, {*state, stores, network, updater, app.events(), update_work, app.save_dialog(),
                                 app.notifier(), pool});
  };

  if (!app.run(setup)) platform::fatal("无法创建主窗口 (web view 初始化失败)");

  stores.save_all();
  // Transfers, streams and downloads still in flight are abandoned with the process; nothing
  // else needs tearing down.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace vantor::app
