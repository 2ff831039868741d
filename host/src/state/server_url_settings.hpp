#pragma once
// The server address as kept in the settings store "settings.json", key "server_url".

#include <string>

#include "result.hpp"
#include "state/store_service.hpp"

namespace vantor::state {

// Never fails: a missing folder, file, key, or a value that is not a usable address all give
// DEFAULT_SERVER_URL. Blocking: call it on a worker thread.
std::string load_server_url(StoreService& stores);

// Stores the address and writes the file at once. Fails with "打开 store 失败: …" or
// "保存 store 失败: …". Blocking.
Result<> save_server_url(StoreService& stores, const std::string& address);

}  // namespace vantor::state
