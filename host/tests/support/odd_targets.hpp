#pragma once
// What may sit at the path a file is written to, in a folder that others can write too, and what
// writing it must do. Every writer of the operator's files runs the same table.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace vantor::testing_support {

// Why a case cannot be laid out on Windows.
inline constexpr const char* kNoFifosOnWindows = "Windows has no FIFOs or device files in its file system";
inline constexpr const char* kNoLinksOnWindows =
    "making a symbolic link on Windows takes a privilege an operator's account does not have";

inline bool make_fifo(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// The null device, made at `path`; only where devices may be made.
inline bool make_null_device(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
#endif
}

namespace odd_targets_detail {

namespace fs = std::filesystem;

inline std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void put(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

constexpr auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto kShared = kPrivate | fs::perms::group_read | fs::perms::others_read;

struct OddTarget {
  const char* name;
  // Lays out `target` and what it points at in `aside`; false when this system does not allow it.
  std::function<bool(const fs::path& target, const fs::path& aside)> prepare;
  bool written;  // else refused, and the target stays what it was
  std::function<void(const fs::path& target, const fs::path& aside)> check;
  const char* not_on_windows = nullptr;  // why Windows cannot lay it out
};

inline const std::vector<OddTarget>& odd_targets() {
  static const std::vector<OddTarget> cases = {
      {"links planted at temporary names numbered by process and write",
       [](const fs::path& target, const fs::path& aside) {
         put(target, "{}", kShared);
         put(aside / "victim", "secret", kPrivate);
         for (int n = 0; n < 64; ++n)
           fs::create_symlink(aside / "victim",
                              target.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n));
         return true;
       },
       true,
       [](const fs::path& target, const fs::path& aside) {
         EXPECT_EQ(read(aside / "victim"), "secret");
         EXPECT_EQ(fs::status(aside / "victim").permissions(), kPrivate);
         EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
         EXPECT_EQ(fs::status(target).permissions(), kShared);
       },
       kNoLinksOnWindows},
      {"a link the operator made to a file elsewhere",
       [](const fs::path& target, const fs::path& aside) {
         put(aside / "real", "{}", kPrivate);
         fs::create_symlink(aside / "real", target);
         return true;
       },
       true,
       [](const fs::path& target, const fs::path& aside) {
         EXPECT_TRUE(fs::is_symlink(target));
         EXPECT_EQ(fs::status(aside / "real").permissions(), kPrivate);
       },
       kNoLinksOnWindows},
      {"a FIFO", [](const fs::path& target, const fs::path&) { return make_fifo(target); }, false, nullptr,
       kNoFifosOnWindows},
      {"a link to a FIFO",
       [](const fs::path& target, const fs::path& aside) {
         fs::create_symlink(aside / "fifo", target);
         return make_fifo(aside / "fifo");
       },
       false, [](const fs::path&, const fs::path& aside) { EXPECT_TRUE(fs::is_fifo(aside / "fifo")); },
       kNoFifosOnWindows},
      {"a device", [](const fs::path& target, const fs::path&) { return make_null_device(target); }, false, nullptr,
       kNoFifosOnWindows},
      {"a folder", [](const fs::path& target, const fs::path&) { return fs::create_directory(target); }, false,
       nullptr},
  };
  return cases;
}

}  // namespace odd_targets_detail

// Runs every case against one writer: `write(text)` writes a file holding `text` at `target` and
// returns the failure's text, or "" when it succeeded. The folders of `target` and `aside` are
// made afresh for each case.
inline void expect_odd_targets_handled(const std::filesystem::path& target, const std::filesystem::path& aside,
                                       const std::function<std::string(const std::string& text)>& write) {
  namespace fs = std::filesystem;
  using namespace odd_targets_detail;
  const std::string text = "https://written.example";
  for (const auto& c : odd_targets()) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (c.not_on_windows) {
      std::cout << "(skipped: " << c.name << ": " << c.not_on_windows << ")\n";
      continue;
    }
#endif
    fs::remove_all(target.parent_path());
    fs::remove_all(aside);
    fs::create_directories(target.parent_path());
    fs::create_directories(aside);
    if (!c.prepare(target, aside)) {
      std::cout << "(not possible here: " << c.name << ")\n";
      continue;
    }
    auto before = fs::symlink_status(target).type();
    std::string failure = write(text);
    if (c.written) {
      EXPECT_EQ(failure, "");
      EXPECT_NE(read(target).find(text), std::string::npos);
    } else {
      EXPECT_NE(failure, "");
      EXPECT_EQ(fs::symlink_status(target).type(), before);
    }
    if (c.check) c.check(target, aside);
  }
}

}  // namespace vantor::testing_support
