#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/assets.hpp"

namespace vantor::platform {
namespace {

namespace fs = std::filesystem;

// The table is whatever the web build emitted, one entry per file: a page split into more
// scripts, or a new icon, needs no edit here or in the generator.
TEST(EmbeddedAssets, HoldsEveryFileOfTheBuildAndNothingElse) {
  std::set<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(VANTOR_WEB_DIST))
    if (entry.is_regular_file()) built.insert("/" + fs::relative(entry.path(), VANTOR_WEB_DIST).generic_string());
  std::vector<std::string> paths;
  for (const auto& asset : embedded_assets()) paths.emplace_back(asset.path);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), built);
  for (const char* icon :
       {"/favicon.ico", "/favicon-16.png", "/favicon-32.png", "/favicon-128.png", "/favicon-256.png"})
    EXPECT_NE(find_asset(icon), nullptr) << icon;
}

// The window refuses a module script served under any other type, so every script, the first one
// and those pages load later, must carry a script type.
TEST(EmbeddedAssets, ThePageNamesOneScriptAndOneStyleSheetAndEveryScriptIsTypedAsOne) {
  const EmbeddedAsset* page = find_asset("/index.html");
  ASSERT_NE(page, nullptr);
  auto html = unpack_asset(*page);
  ASSERT_TRUE(html.has_value());
  std::regex named(R"re((?:src|href)="(/assets/[^"]+)")re");
  std::vector<std::string> scripts, styles;
  for (std::sregex_iterator it(html->begin(), html->end(), named), end; it != end; ++it) {
    std::string path = (*it)[1];
    (path.ends_with(".js") ? scripts : styles).push_back(path);
  }
  ASSERT_EQ(scripts.size(), 1u);
  ASSERT_EQ(styles.size(), 1u);
  ASSERT_NE(find_asset(scripts[0]), nullptr) << scripts[0];
  ASSERT_NE(find_asset(styles[0]), nullptr) << styles[0];
  EXPECT_EQ(find_asset(styles[0])->content_type, "text/css");
  int script_count = 0;
  for (const auto& asset : embedded_assets()) {
    if (!std::string_view(asset.path).ends_with(".js")) continue;
    ++script_count;
    EXPECT_EQ(asset.content_type, "text/javascript") << asset.path;
  }
  EXPECT_GE(script_count, 1);
}

TEST(EmbeddedAssets, UnpacksEveryEntryToItsOriginalBytes) {
  for (const auto& asset : embedded_assets()) {
    auto bytes = unpack_asset(asset);
    ASSERT_TRUE(bytes.has_value()) << asset.path;
    EXPECT_EQ(bytes->size(), asset.original_size);
  }
  const EmbeddedAsset* page = find_asset("/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->content_type, "text/html");
  auto html = unpack_asset(*page);
  EXPECT_NE(html->find("<title>塔霖</title>"), std::string::npos);
  EXPECT_NE(html->find("lang=\"zh-CN\""), std::string::npos);
  EXPECT_EQ(find_asset("/missing.js"), nullptr);
}

}  // namespace
}  // namespace vantor::platform
