#pragma once
// The operator's switch for the system's notifications, kept in the settings store
// "settings.json", key "notifications". On unless the operator turned it off.

#include "result.hpp"
#include "state/store_service.hpp"

namespace vantor::state {

// Never fails: a missing folder, file or key, or a value that is not a boolean, gives on.
// Blocking: call it on a worker thread.
bool load_notifications_enabled(StoreService& stores);

// Stores the switch and writes the file at once. Fails with "打开 store 失败: …" or
// "保存 store 失败: …". Blocking.
Result<> save_notifications_enabled(StoreService& stores, bool enabled);

}  // namespace vantor::state
