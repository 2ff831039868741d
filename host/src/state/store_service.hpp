#pragma once
// Named JSON stores kept in the application's data folder. A store is read from its file only the
// first time it is opened; later opens share the same in-memory store, and every save writes the
// whole of it. Edits made to the file by hand while the program runs are therefore overwritten.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/file_path.hpp"
#include "result.hpp"

namespace vantor::state {

class Store {
 public:
  Store(platform::FilePath path, nlohmann::ordered_json content, bool readable);

  std::optional<nlohmann::ordered_json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::ordered_json value);
  // Writes the whole store atomically (temporary file + rename); creates the folder if missing.
  Result<> save();
  // The exit save: like save(), but a file that existed and could not be read is left alone
  // unless the store was changed since, so an unreadable settings file is never wiped blindly.
  Result<> save_at_exit();

 private:
  Result<> write_locked();

  mutable std::mutex mutex_;
  platform::FilePath path_;
  nlohmann::ordered_json content_;
  bool readable_;
  bool changed_ = false;
};

class StoreService {
 public:
  // `folder` resolves the data folder, or fails when it cannot be determined.
  explicit StoreService(std::function<Result<platform::FilePath>()> folder);

  // Fails when the folder cannot be determined.
  Result<std::shared_ptr<Store>> open(const std::string& name);
  // Saves every open store; failures are ignored.
  void save_all();

 private:
  std::function<Result<platform::FilePath>()> folder_;
  std::mutex mutex_;
  std::map<platform::FilePath, std::shared_ptr<Store>> stores_;
};

}  // namespace vantor::state
