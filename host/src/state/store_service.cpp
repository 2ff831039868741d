#include "state/store_service.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

struct Loaded {
  nlohmann::ordered_json content = nlohmann::ordered_json::object();
  bool readable = true;
};

Loaded load(const std::filesystem::path& path) {
  Loaded loaded;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return loaded;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    loaded.readable = false;
    return loaded;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    loaded.readable = false;
    return loaded;
  }
  auto parsed = nlohmann::ordered_json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) loaded.content = std::move(parsed);
  return loaded;
}

// A file whose write permission bits are all off is read-only on purpose; honour that even for a
// user (root) whom the file system would let through.
bool is_read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// The file a save really writes: a settings file that is a symbolic link (say, into a synced
// folder) is written through, so the link stays and its target gets the new content.
std::filesystem::path through_links(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  throw StoreError(path.string() + ": " + errno_text(ELOOP));
}

void write_file_atomically(const std::filesystem::path& link, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(link.parent_path(), ec);
  if (ec) throw StoreError(link.parent_path().string() + ": " + ec.message());
  std::filesystem::path path = through_links(link);
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && is_read_only(existing)) throw StoreError(path.string() + ": " + errno_text(EACCES));

  // The temporary file sits beside the real one, so the rename stays on one file system.
  std::string temp = path.string() + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw StoreError(temp + ": " + errno_text(errno));
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw StoreError(temp + ": " + errno_text(err));
  };
  // A file the operator restricted (0600, say) keeps its permission bits.
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) fail(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw StoreError(temp + ": " + errno_text(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw StoreError(path.string() + ": " + errno_text(err));
  }
}

}  // namespace

Store::Store(std::filesystem::path path, nlohmann::ordered_json content, bool readable)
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

void Store::write_locked() {
  // Pretty, two-space indent, no newline after the closing brace.
  write_file_atomically(path_, content_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Store::save() {
  std::lock_guard lock(mutex_);
  write_locked();
}

void Store::save_at_exit() {
  std::lock_guard lock(mutex_);
  if (readable_ || changed_) write_locked();
}

StoreService::StoreService(std::function<std::filesystem::path()> folder) : folder_(std::move(folder)) {}

std::shared_ptr<Store> StoreService::open(const std::string& name) {
  std::filesystem::path path;
  try {
    path = folder_() / name;
  } catch (const std::exception& e) {
    throw StoreError(e.what());
  }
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
  for (auto& [path, store] : stores_) {
    try {
      store->save_at_exit();
    } catch (const std::exception&) {
      // Nothing can be reported at exit; the next start reads whatever the file holds.
    }
  }
}

}  // namespace vantor
