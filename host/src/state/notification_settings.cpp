/*
 * Keeps one boolean in the settings store; whatever cannot be read as a boolean counts as on.
 */
#include "state/notification_settings.hpp"

namespace vantor::state {
namespace {
constexpr const char* kStoreName = "settings.json";
constexpr const char* kKey = "notifications";
}  // namespace

bool load_notifications_enabled(StoreService& stores) {
  auto store = stores.open(kStoreName);
  if (!store) return true;
  auto value = (*store)->get(kKey);
  // Only a stored false gives off. The type test comes before get<bool>(), which would throw on a
  // value such as "no".
  return !value || !value->is_boolean() || value->get<bool>();
}

Result<> save_notifications_enabled(StoreService& stores, bool enabled) {
  auto store = stores.open(kStoreName);
  if (!store) return with_prefix("打开 store 失败: ", store.error());
  (*store)->set(kKey, enabled);
  return with_prefix("保存 store 失败: ", (*store)->save());
}

}  // namespace vantor::state
