#pragma once
// The WebView2 runtime installed on the system, reached through the SDK's loader DLL beside the
// program.

#include <functional>
#include <string>

#include "platform/win32/com_handler.hpp"

namespace vantor::platform::win32 {

// The environment, or why there is none: a text for the operator.
using EnvironmentReady = std::function<void(ComPtr<ICoreWebView2Environment> environment, std::string failure)>;

// Starts creating the environment whose browser data lives in the operator's local application
// data folder. `ready` is called once on this thread, from its message loop, or within this call
// when the creation cannot even start. The thread must have joined a single-threaded apartment.
void create_environment(EnvironmentReady ready);

// What the operator reads when the view cannot be had: `what` failed with `result`, which says
// that the runtime is missing when it is.
std::string webview_failure(const char* what, HRESULT result);

}  // namespace vantor::platform::win32
