#include "platform/win32/webview2_loader.hpp"

#include <shlobj.h>

#include <cstdio>
#include <memory>

#include "platform/file_path.hpp"
#include "platform/windows/system_error.hpp"

namespace vantor::platform::win32 {
namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

constexpr const wchar_t* kLoader = L"WebView2Loader.dll";

FilePath program_folder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  return FilePath(name).parent_path();
}

// The loader by its full name, so that no other folder on the search path can lend one. It stays
// loaded for the life of the process, as the environment it made does.
CreateEnvironment load_loader(std::string& failure) {
  FilePath path = program_folder() / kLoader;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    failure = "找不到 WebView2Loader.dll (它应与程序在同一文件夹，请重新安装塔霖): " + system_message(GetLastError());
    return nullptr;
  }
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) failure = "WebView2Loader.dll 已损坏，请重新安装塔霖";
  return create;
}

// The browser's profile, caches included, belongs to this machine: the local, not the roaming,
// application data folder. Empty when the system does not say where that is; the runtime then
// picks its own place.
std::wstring user_data_folder() {
  wchar_t* folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  FilePath path;
  if (SUCCEEDED(result)) path = FilePath(folder) / L"com.tarnix.vantor" / L"WebView2";
  CoTaskMemFree(folder);
  return path.native();
}

}  // namespace

std::string webview_failure(const char* what, HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    return "找不到 Microsoft Edge WebView2 运行时，塔霖无法显示控制台。请从 "
           "https://developer.microsoft.com/microsoft-edge/webview2/ 下载并安装 WebView2 运行时 "
           "(Evergreen)，然后重新启动塔霖。";
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  return std::string(what) + " (" + code + "): " + system_message(static_cast<unsigned long>(result));
}

void create_environment(EnvironmentReady ready) {
  std::string failure;
  CreateEnvironment create = load_loader(failure);
  if (!create) {
    ready(nullptr, failure);
    return;
  }
  std::wstring user_data = user_data_folder();
  // The loader may answer within the call or later; either way `ready` is called exactly once.
  auto answered = std::make_shared<bool>(false);
  auto completed = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [ready, answered](HRESULT result, ICoreWebView2Environment* environment) {
        if (*answered) return S_OK;
        *answered = true;
        if (FAILED(result) || !environment)
          ready(nullptr, webview_failure("无法创建 WebView2 环境", FAILED(result) ? result : E_UNEXPECTED));
        else
          ready(environment, {});
        return S_OK;
      });
  HRESULT started = create(nullptr, user_data.empty() ? nullptr : user_data.c_str(), nullptr, completed.Get());
  if (FAILED(started) && !*answered) {
    *answered = true;
    ready(nullptr, webview_failure("无法创建 WebView2 环境", started));
  }
}

}  // namespace vantor::platform::win32
