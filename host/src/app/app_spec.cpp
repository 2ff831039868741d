#include "app/app_spec.hpp"

#include <cstdlib>
#include <string_view>

namespace vantor::app {

platform::AppSpec make_app_spec() {
  platform::AppSpec spec;
  spec.name = "vantor";
  spec.version = VANTOR_VERSION;
  spec.window.label = "main";
  spec.window.title = "塔霖";
  spec.window.width = 1440;
  spec.window.height = 900;
  spec.window.min_width = 1024;
  spec.window.min_height = 700;
  const char* automation = std::getenv("VANTOR_AUTOMATION");
  spec.automation = automation && std::string_view(automation) == "1";
  // Lets an automated test see the console when one of its scripts cannot load.
  const char* refused = std::getenv("VANTOR_AUTOMATION_REFUSE_ASSETS");
  if (spec.automation && refused) spec.refused_assets = refused;
#ifdef VANTOR_DEBUG_BUILD
  spec.developer_tools = true;
  // While the console itself is being developed, its page can come from Vite's server with hot
  // reload instead of the files compiled in.
  const char* dev = std::getenv("VANTOR_WEB_DEV_SERVER");
  if (dev && std::string_view(dev) == "1") spec.dev_server_origin = "http://localhost:1421";
#endif
  return spec;
}

}  // namespace vantor::app
