#include "platform/win32/save_dialog.hpp"

#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <memory>
#include <optional>
#include <utility>

#include "platform/windows/wide_text.hpp"

namespace vantor::platform::win32 {
namespace {

using Microsoft::WRL::ComPtr;

// The folder the dialog opens in: the operator's downloads, if the system knows it.
ComPtr<IShellItem> downloads_folder() {
  ComPtr<IShellItem> folder;
  if (FAILED(SHGetKnownFolderItem(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, IID_PPV_ARGS(&folder)))) return nullptr;
  return folder;
}

std::optional<FilePath> chosen_path(IFileSaveDialog* dialog) {
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(&item))) return std::nullopt;
  wchar_t* name = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) return std::nullopt;
  FilePath path(name);
  CoTaskMemFree(name);
  return path;
}

}  // namespace

bool Win32SaveDialog::ask(std::string suggested_name, Answer answer) {
  // Decided here, not on the window's thread, so that a second call arriving before the first
  // dialog shows is refused as well.
  if (busy_.exchange(true)) return false;
  auto shared = std::make_shared<Answer>(std::move(answer));
  if (!window_.post([this, name = std::move(suggested_name), shared] { show(name, *shared); })) {
    busy_ = false;
    (*shared)(std::nullopt);
  }
  return true;
}

void Win32SaveDialog::show(const std::string& suggested_name, const Answer& answer) {
  std::optional<FilePath> chosen;
  ComPtr<IFileSaveDialog> dialog;
  HWND parent = window_.handle();
  if (parent &&
      SUCCEEDED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_NOREADONLYRETURN);
    dialog->SetTitle(L"保存文件");
    dialog->SetOkButtonLabel(L"保存");
    if (ComPtr<IShellItem> folder = downloads_folder()) dialog->SetFolder(folder.Get());
    dialog->SetFileName(wide(suggested_name).c_str());
    // Modal over the window; the window's own messages, queued tasks among them, go on meanwhile.
    if (SUCCEEDED(dialog->Show(parent))) chosen = chosen_path(dialog.Get());
  }
  busy_ = false;
  answer(std::move(chosen));
}

}  // namespace vantor::platform::win32
