/*
 * Gives each test a path of its own for a settings file, built from the process id and the test's
 * name. Setup only clears that path, so a test starts with no folder until it calls write() or the
 * code under test makes one; read() returns "" when there is no file.
 */
#pragma once
// A fresh folder per test for settings files, removed afterwards even when a test left the file
// read-only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantor::testing_support {

class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vantor-settings-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // Must come before the removal, which a read-only file can block on Windows. The error code
    // absorbs the failure when the test left no file.
    std::filesystem::permissions(file(), std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path folder() const { return dir_ / "app"; }
  std::filesystem::path file() const { return folder() / "settings.json"; }
  void write(const std::string& text) const {
    std::filesystem::create_directories(folder());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
};

}  // namespace vantor::testing_support
