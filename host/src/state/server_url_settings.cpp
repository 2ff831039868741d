#include "state/server_url_settings.hpp"

#include "state/server_url.hpp"

namespace vantor::state {
namespace {
constexpr const char* kStoreName = "settings.json";
constexpr const char* kKey = "server_url";
}  // namespace

std::string load_server_url(StoreService& stores) {
  std::shared_ptr<Store> store;
  try {
    store = stores.open(kStoreName);
  } catch (const StoreError&) {
    return std::string(DEFAULT_SERVER_URL);
  }
  auto value = store->get(kKey);
  if (!value || !value->is_string()) return std::string(DEFAULT_SERVER_URL);
  return normalize_server_url(value->get<std::string>());
}

std::optional<std::string> save_server_url(StoreService& stores, const std::string& address) {
  std::shared_ptr<Store> store;
  try {
    store = stores.open(kStoreName);
  } catch (const StoreError& e) {
    return std::string("打开 store 失败: ") + e.what();
  }
  // The in-memory store keeps the new value even if the write fails; the exit save may still
  // write it.
  store->set(kKey, address);
  try {
    store->save();
  } catch (const StoreError& e) {
    return std::string("保存 store 失败: ") + e.what();
  }
  return std::nullopt;
}

}  // namespace vantor::state
