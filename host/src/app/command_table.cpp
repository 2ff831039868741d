/*
 * Connects the page's commands to the services that carry them out, one group at a time, and then
 * starts the background update check.
 */
#include "app/command_table.hpp"

#include "files/save_command.hpp"
#include "http/http_commands.hpp"
#include "net/http_client.hpp"
#include "notices/notice_commands.hpp"
#include "server_url/server_url_commands.hpp"
#include "updater/update_commands.hpp"

namespace vantor::app {

void install_console(platform::Dispatcher& dispatcher, const ConsoleServices& s) {
  dispatcher.add(http::http_commands(s.state, s.network, s.events));
  // Passes on a way to build HTTP clients; no client is built at this point.
  dispatcher.add(server_url::server_url_commands(s.state, s.stores, [] { return net::build_http_client(); }));
  dispatcher.add(updater::update_commands(s.updater, s.events, s.update_work));
  dispatcher.add(files::file_commands(s.save_dialog, s.page_work));
  dispatcher.add(notices::notice_commands(s.notifier, s.stores));
  updater::start_background_check(s.updater, s.events, s.update_work);
}

}  // namespace vantor::app
