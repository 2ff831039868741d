#pragma once
// What the executable is: its identity and its one window. Compiled in; nothing is read from a
// configuration file at run time.

#include "platform/webview_app.hpp"

namespace vantor::app {

// The window, the page's origin and the automation switch (VANTOR_AUTOMATION=1 only).
platform::AppSpec make_app_spec();

}  // namespace vantor::app
