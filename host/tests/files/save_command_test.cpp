// The save command with the operator's choice played by the test: the dialog itself is the
// window's (the end-to-end suite drives it); what is written, and what the page is told, is here.

#include "files/save_command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/dispatcher.hpp"
#include "support/odd_targets.hpp"
#include "support/probes.hpp"
#include "support/wine.hpp"

namespace vantor::files {
namespace {

namespace fs = std::filesystem;

// Plays the operator: answers each dialog with the path of the test's choosing (none: cancel).
class ChosenPath final : public platform::SaveDialog {
 public:
  std::optional<fs::path> choice;
  bool busy = false;
  std::vector<std::string> offered;

  bool ask(std::string suggested_name, Answer answer) override {
    if (busy) return false;
    offered.push_back(std::move(suggested_name));
    answer(choice);
    return true;
  }
};

class SaveTextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantor-save-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Dispatched as a page call is, so the command is found by the name the page uses.
  testing::Answer call(const Json& args) {
    platform::Dispatcher dispatcher;
    dispatcher.add(file_commands(dialog_, pool_));
    testing::ReplyProbe probe;
    dispatcher.dispatch("save_text_file", args, probe.reply());
    return probe.wait();
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  ChosenPath dialog_;
  platform::WorkerPool pool_{1};
};

TEST_F(SaveTextFile, WritesTheTextWhereTheOperatorChose) {
  dialog_.choice = dir_ / "chosen.json";
  auto answer = call({{"text", "{\"a\": 1}\n"}, {"suggested_name", "trace-1.json"}});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"saved":true,"file_name":"chosen.json"})");
  EXPECT_EQ(read(dir_ / "chosen.json"), "{\"a\": 1}\n");
  EXPECT_EQ(dialog_.offered, std::vector<std::string>{"trace-1.json"});
}

TEST_F(SaveTextFile, ReplacesAChosenFileWholeAndLeavesNoTemporaryFile) {
  dialog_.choice = dir_ / "old.json";
  std::ofstream(dir_ / "old.json") << std::string(10000, 'x');
  ASSERT_TRUE(call({{"text", "short"}, {"suggested_name", "x.json"}}).ok);
  EXPECT_EQ(read(dir_ / "old.json"), "short");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SaveTextFile, OddTargetsAreWrittenThroughOrRefused) {
  testing_support::expect_odd_targets_handled(dir_ / "chosen" / "out.json", dir_ / "aside",
                                              [&](const std::string& text) {
                                                dialog_.choice = dir_ / "chosen" / "out.json";
                                                auto answer = call({{"text", text}, {"suggested_name", "out.json"}});
                                                return answer.ok ? std::string() : answer.text;
                                              });
}

TEST_F(SaveTextFile, ANameThatIsNotUtf8IsWrittenAsChosenAndReportedLossily) {
#ifdef _WIN32
  const fs::path chosen = dir_ / L"caf\xD800.json";  // a lone surrogate, which Windows' names may hold
#else
  const fs::path chosen = dir_ / "caf\xe9.json";  // Latin-1, as an old folder may hold
#endif
  dialog_.choice = chosen;
  auto answer = call({{"text", "x"}, {"suggested_name", "x.json"}});
  if (testing_support::under_wine()) {
    // Wine keeps names as UTF-8 in its Unix folders and cannot store this one; the page still
    // hears why, with the name spelled as far as it is text.
    EXPECT_FALSE(answer.ok);
    EXPECT_THAT(answer.text,
                ::testing::AllOf(::testing::StartsWith("保存失败: "), ::testing::HasSubstr("caf\xEF\xBF\xBD.json")));
    GTEST_SKIP() << "Wine cannot store a file name that holds a lone surrogate";
  }
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "{\"saved\":true,\"file_name\":\"caf\xEF\xBF\xBD.json\"}");
  EXPECT_EQ(read(chosen), "x");
}

TEST_F(SaveTextFile, ACancelledDialogIsAnAnswerAndWritesNothing) {
  auto answer = call({{"text", "x"}, {"suggested_name", "x.json"}});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"saved":false})");
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SaveTextFile, AFailedWriteSaysWhy) {
  // A regular file where the folder should be: nothing can be written below it.
  std::ofstream(dir_ / "plain") << "x";
  dialog_.choice = dir_ / "plain" / "trace.json";
  auto answer = call({{"text", "x"}, {"suggested_name", "x.json"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("保存失败: ")) << answer.text;
}

TEST_F(SaveTextFile, ASecondDialogWhileOneIsOpenIsRefused) {
  dialog_.busy = true;
  auto answer = call({{"text", "x"}, {"suggested_name", "x.json"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "保存对话框已打开");
}

TEST_F(SaveTextFile, RefusesArgumentsOfTheWrongShapeBeforeAnyDialog) {
  for (const Json& args : {Json{{"suggested_name", "x.json"}}, Json{{"text", 5}, {"suggested_name", "x.json"}},
                           Json{{"text", "x"}}, Json{{"text", "x"}, {"suggested_name", Json::array()}}}) {
    EXPECT_FALSE(call(args).ok) << args.dump();
  }
  EXPECT_TRUE(dialog_.offered.empty());
}

TEST(OfferedName, KeepsOnlyAPlainFileName) {
  const std::string long_name = std::string(198, 'a') + "测试.json";  // the cut falls inside "测"
  struct Case {
    std::string suggested;
    std::string offered;
  } cases[] = {
      {"trace-7f3a.json", "trace-7f3a.json"},
      {"../../etc/passwd", "passwd"},
      {"/tmp/x.json", "x.json"},
      {"C:\\Users\\x\\y.json", "y.json"},
      {"a\nb\tc\x7f.json", "abc.json"},
      {".hidden.json", "hidden.json"},
      {"..", "untitled.txt"},
      {"folder/", "untitled.txt"},
      {"", "untitled.txt"},
      {"  name.json  ", "name.json"},
      {long_name, std::string(198, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(offered_name(c.suggested), c.offered) << c.suggested;
}

}  // namespace
}  // namespace vantor::files
