#include <gtest/gtest.h>

#include <algorithm>

#include "platform/assets.hpp"

namespace vantor::platform {
namespace {

TEST(EmbeddedAssets, HoldsThePageItsScriptStyleSheetAndIcons) {
  auto table = embedded_assets();
  std::vector<std::string> paths;
  for (const auto& asset : table) paths.emplace_back(asset.path);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  for (const char* icon :
       {"/favicon.ico", "/favicon-16.png", "/favicon-32.png", "/favicon-128.png", "/favicon-256.png"})
    EXPECT_NE(find_asset(icon), nullptr) << icon;
  auto scripts = std::count_if(paths.begin(), paths.end(), [](const std::string& p) {
    return p.starts_with("/assets/index-") && p.ends_with(".js");
  });
  auto styles = std::count_if(paths.begin(), paths.end(), [](const std::string& p) {
    return p.starts_with("/assets/index-") && p.ends_with(".css");
  });
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
  EXPECT_EQ(table.size(), 8u);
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
