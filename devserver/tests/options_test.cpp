#include <gtest/gtest.h>

#include <cstdlib>

#include "options.hpp"
#include "server_process.hpp"

using devserver::parse_options;

TEST(Options, DefaultsAndValues) {
  unsetenv("VANTOR_DEV_USER");
  unsetenv("VANTOR_DEV_PASSWORD");
  auto o = parse_options({});
  EXPECT_EQ(o.host, "127.0.0.1");
  EXPECT_EQ(o.user, "executor");
  EXPECT_FALSE(o.password);
  EXPECT_TRUE(o.seed);
  EXPECT_TRUE(o.traffic);
  o = parse_options(
      {"--port", "0", "--data-dir", "/tmp/x", "--speed", "2.5", "--host", "::1", "--no-seed", "--no-traffic"});
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.data_dir, "/tmp/x");
  EXPECT_DOUBLE_EQ(o.speed, 2.5);
  EXPECT_EQ(o.host, "::1");
  EXPECT_FALSE(o.seed);
  EXPECT_FALSE(o.traffic);
}

TEST(Options, AccountFromEnvironment) {
  setenv("VANTOR_DEV_USER", "alice", 1);
  setenv("VANTOR_DEV_PASSWORD", " spaced ", 1);
  auto o = parse_options({});
  EXPECT_EQ(o.user, "alice");
  EXPECT_EQ(o.password, " spaced ");
  unsetenv("VANTOR_DEV_USER");
  unsetenv("VANTOR_DEV_PASSWORD");
}

TEST(Options, RefusesUnusableValues) {
  const std::vector<std::vector<std::string>> bad = {
      {"--host", "0.0.0.0"}, {"--host", "192.168.1.10"}, {"--host", "::"},  {"--host", "example.com"},
      {"--port", "-1"},      {"--port", "70000"},        {"--port", "80x"}, {"--speed", "0"},
      {"--speed", "-3"},     {"--speed", "fast"},        {"--port"},        {"--bogus"},
  };
  for (const auto& args : bad) EXPECT_THROW(parse_options(args), std::invalid_argument) << args[0];
}

TEST(Options, ProcessRefusesNonLoopbackBindAndDocumentsSettings) {
  auto [code, out] = devtest::ServerProcess::run_to_exit({"--host", "0.0.0.0", "--port", "0"});
  EXPECT_EQ(code, 2);
  EXPECT_NE(out.find("loopback"), std::string::npos) << out;

  auto [help_code, help] = devtest::ServerProcess::run_to_exit({"--help"});
  EXPECT_EQ(help_code, 0);
  for (const char* item : {"--port", "--data-dir", "--speed", "--no-seed", "--no-traffic", "VANTOR_DEV_USER",
                           "VANTOR_DEV_PASSWORD", "VANTOR_DEV_SECRET_KEY"})
    EXPECT_NE(help.find(item), std::string::npos) << item;
}
