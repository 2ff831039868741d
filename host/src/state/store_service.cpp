#include "state/store_service.hpp"

#include <cstdio>

#include "platform/files.hpp"

namespace vantor::state {
namespace {

struct Loaded {
  nlohmann::ordered_json content = nlohmann::ordered_json::object();
  bool readable = true;
};

// A store holds a few settings; anything near this size is not one of ours.
constexpr std::size_t kMaxStoreBytes = 1 << 20;

Loaded load(const platform::FilePath& path) {
  Loaded loaded;
  if (platform::is_missing(path)) return loaded;
  auto text = platform::read_regular_file(path, kMaxStoreBytes);
  if (!text) {
    // Not an error for the caller, who starts from an empty store; the operator may want to know
    // why the file was passed over, and that it stays as it is.
    std::fprintf(stderr, "vantor: %s; not read: the defaults apply, and the file stays unless a setting changes\n",
                 text.error().text.c_str());
    loaded.readable = false;
    return loaded;
  }
  auto parsed = nlohmann::ordered_json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) loaded.content = std::move(parsed);
  return loaded;
}

}  // namespace

Store::Store(platform::FilePath path, nlohmann::ordered_json content, bool readable)
    : path_(std::move(path)), content_(std::move(content)), readable_(readable) {}

std::optional<nlohmann::ordered_json> Store::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = content_.find(key);
  if (it == content_.end()) return std::nullopt;
  return *it;
}

void Store::set(const std::string& key, nlohmann::ordered_json value) {
  std::lock_guard lock(mutex_);
  content_[key] = std::move(value);
  changed_ = true;
}

Result<> Store::write_locked() {
  // Pretty, two-space indent, no newline after the closing brace.
  return platform::write_file_atomically(path_, content_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

Result<> Store::save() {
  std::lock_guard lock(mutex_);
  return write_locked();
}

Result<> Store::save_at_exit() {
  std::lock_guard lock(mutex_);
  if (readable_ || changed_) return write_locked();
  return {};
}

StoreService::StoreService(std::function<Result<platform::FilePath>()> folder) : folder_(std::move(folder)) {}

Result<std::shared_ptr<Store>> StoreService::open(const std::string& name) {
  auto folder = folder_();
  if (!folder) return folder.error();
  platform::FilePath path = *folder / name;
  std::lock_guard lock(mutex_);
  auto it = stores_.find(path);
  if (it != stores_.end()) return it->second;
  Loaded loaded = load(path);
  auto store = std::make_shared<Store>(path, std::move(loaded.content), loaded.readable);
  stores_.emplace(path, store);
  return store;
}

void StoreService::save_all() {
  std::lock_guard lock(mutex_);
  // Nothing can be reported at exit; the next start reads whatever the file holds.
  for (auto& [path, store] : stores_) (void)store->save_at_exit();
}

}  // namespace vantor::state
