#include "platform/app_data.hpp"

#include <shlobj.h>
#include <windows.h>

#include <cstdio>

namespace vantor::platform {

// The roaming application-data folder, which follows the operator between machines of a domain.
Result<FilePath> app_data_dir() {
  wchar_t* folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result)) {
    CoTaskMemFree(folder);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    return Error{std::string("无法确定应用数据目录 (SHGetKnownFolderPath: ") + code + ")"};
  }
  FilePath path(folder);
  CoTaskMemFree(folder);
  return path / L"com.tarnix.vantor";
}

}  // namespace vantor::platform
