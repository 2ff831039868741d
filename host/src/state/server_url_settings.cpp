#include "state/server_url_settings.hpp"

#include "state/server_url.hpp"

namespace vantor::state {
namespace {
constexpr const char* kStoreName = "settings.json";
constexpr const char* kKey = "server_url";
}  // namespace

std::string load_server_url(StoreService& stores) {
  auto store = stores.open(kStoreName);
  if (!store) return std::string(DEFAULT_SERVER_URL);
  auto value = (*store)->get(kKey);
  if (!value || !value->is_string()) return std::string(DEFAULT_SERVER_URL);
  return normalize_server_url(value->get<std::string>());
}

Result<> save_server_url(StoreService& stores, const std::string& address) {
  auto store = stores.open(kStoreName);
  if (!store) return with_prefix("打开 store 失败: ", store.error());
  // The in-memory store keeps the new value even if the write fails; the exit save may still
  // write it.
  (*store)->set(kKey, address);
  return with_prefix("保存 store 失败: ", (*store)->save());
}

}  // namespace vantor::state
