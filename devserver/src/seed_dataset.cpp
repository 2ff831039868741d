#include "seed_dataset.hpp"

#include <optional>
#include <stdexcept>

#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "dataset.hpp"
#include "db.hpp"
#include "records.hpp"

namespace devserver {

namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

struct CaseSeed {
  const char* title;
  const char* demand;
};

// The first six form the golden layer, the rest the growing layer.
constexpr std::size_t kGolden = 6;
const CaseSeed kCases[] = {
    {"都市言情-001",
     "# 需求\n\n- 体裁：都市言情短篇\n- 篇幅：8000 字\n- 人物：外卖骑手与咖啡店店主\n- 风格：温暖、克制\n- "
     "结局：开放式"},
    {"科幻短篇-002",
     "# 需求\n\n- 体裁：硬科幻短篇\n- 篇幅：1 万字\n- 设定：近地轨道电梯事故\n- 要求：科学细节准确，有反转结局"},
    {"品牌文案-003",
     "# 需求\n\n- 类型：新茶饮上市公众号推文\n- 篇幅：1500 字\n- 语气：年轻、轻松\n- 必须出现：「桂花乌龙」"},
    {"悬疑长篇-004", "# 需求\n\n- 体裁：本格悬疑，第一章\n- 篇幅：5000 字\n- 要求：密室设定，线索公平"},
    {"古风剧本-005", "# 需求\n\n- 类型：古风短剧剧本第 1 集\n- 时长：3 分钟\n- 人物：落魄书生、女扮男装的镖师"},
    {"童话绘本-006",
     "# 需求\n\n- 类型：儿童绘本文字\n- 年龄：4–6 岁\n- 篇幅：12 页，每页不超过 40 字\n- 主题：月亮邮差送信"},
    {"职场小说-007", "# 需求\n\n- 体裁：职场小说章节\n- 篇幅：3000 字\n- 冲突：新人与老员工的方案之争"},
    {"演讲稿-008", "# 需求\n\n- 类型：产品发布会开场演讲\n- 时长：5 分钟\n- 产品：离线翻译耳机"},
    {"散文-009", "# 需求\n\n- 体裁：抒情散文\n- 主题：老城区的最后一家照相馆\n- 篇幅：2000 字"},
    {"历史小说-010", "# 需求\n\n- 体裁：历史小说片段\n- 背景：北宋汴京夜市\n- 要求：史实可考，避免现代用语"},
    {"广告脚本-011", "# 需求\n\n- 类型：30 秒短视频广告脚本\n- 产品：折叠电动自行车\n- 要求：三个镜头以内"},
    {"网文开篇-012", "# 需求\n\n- 体裁：玄幻网文开篇\n- 篇幅：3000 字\n- 要求：前 300 字出现金手指"},
};

// One queued task per score tier (0.8 and 0.4 sit on their tier's lower edge), per verdict
// (missing included) and a badcase, besides decided ones that the queue no longer lists. The
// queue lists the newest first, so the queued ones come last, the highest score last of all.
struct TaskSeed {
  std::optional<double> score;  // none: judged without an overall score
  const char* verdict;          // nullptr: no verdict
  bool badcase;                 // taken from a failed run
  const char* status;
};
const TaskSeed kTasks[] = {
    {0.88, "auto_promote", false, "promoted"},      {0.35, "auto_reject", false, "rejected"},
    {0.58, "needs_human", false, "rejected"},       {std::nullopt, nullptr, false, "needs_confirm"},
    {0.27, "auto_reject", true, "needs_confirm"},   {0.40, "needs_human", false, "needs_confirm"},
    {0.63, "needs_human", false, "needs_confirm"},  {0.80, "auto_promote", false, "needs_confirm"},
    {0.92, "auto_promote", false, "needs_confirm"},
};

// Hands out the given traces, each at most once, by the outcome of their run.
class TracePicker {
 public:
  TracePicker(Db& db, const std::vector<std::string>& traces) {
    for (const auto& id : traces)
      (db.query_one("SELECT status FROM runs WHERE trace_id = ?", {id})["status"] == "failed" ? failed_ : done_)
          .push_back(id);
  }
  // A failed run when one is left and asked for, else a finished one.
  std::string next(bool failed) { return take(failed && !failed_.empty() ? failed_ : done_); }

 private:
  static std::string take(std::vector<std::string>& pool) {
    if (pool.empty()) throw std::logic_error("too few production traces for the dataset's demo data");
    std::string id = std::move(pool.back());
    pool.pop_back();
    return id;
  }
  std::vector<std::string> done_, failed_;
};

void seed_cases(Context& ctx, TracePicker& traces, std::int64_t now) {
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const bool golden = i < kGolden;
    // Every golden case has its editor's final text; some growing ones do not yet.
    const bool with_reference = golden || i % 3 != 2;
    ctx.db.run(
        "INSERT INTO cases (case_id, layer, title, demand_md, reference_md, source_trace_id, promoted_at, created_by, "
        "status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'executor', ?, ?)",
        {seeded_case_id(i), std::string(golden ? "golden" : "growing"), std::string(kCases[i].title),
         std::string(kCases[i].demand),
         with_reference ? Value(std::string("# 终稿\n\n（编辑定稿的参考文本，") + kCases[i].title + "）")
                        : Value(nullptr),
         traces.next(false), SimClock::iso(now - static_cast<std::int64_t>(12 - i) * kDay / 2),
         std::string(golden ? "frozen" : "active"), SimClock::iso(now - 10 * kDay)});
  }
  const std::string revision = golden_hash(ctx.db);
  ctx.db.run("UPDATE cases SET demand_revision = ? WHERE layer = 'golden'", {revision});
  ctx.db.run("INSERT OR REPLACE INTO meta (key, value) VALUES ('golden_revision', ?)", {revision});
  ctx.db.run("INSERT OR REPLACE INTO meta (key, value) VALUES ('golden_locked', '1')");
}

void seed_review_queue(Context& ctx, TracePicker& traces, std::int64_t now) {
  const auto count = static_cast<std::int64_t>(std::size(kTasks));
  for (std::int64_t i = 0; i < count; ++i) {
    const TaskSeed& t = kTasks[i];
    const std::string status = t.status;
    const Json scores = {{"content_overall", t.score ? Json(*t.score) : Json()}, {"is_badcase", t.badcase}};
    ctx.db.run(
        "INSERT INTO promote_tasks (task_id, trace_id, judge_scores, judge_verdict, status, created_at, case_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {random_uuid(), traces.next(t.badcase), store_json(scores),
         t.verdict ? Value(std::string(t.verdict)) : Value(nullptr), status,
         SimClock::iso(now - (count - i) * 60 * kMinute),
         status == "promoted" ? Value(seeded_case_id(std::size(kCases) - 1)) : Value(nullptr)});
  }
}

}  // namespace

std::string seeded_case_id(std::size_t i) {
  char id[24];
  std::snprintf(id, sizeof id, "case-%03zu", i + 1);
  return id;
}

void seed_dataset(Context& ctx, const std::vector<std::string>& production, std::int64_t now) {
  TracePicker traces(ctx.db, production);
  seed_cases(ctx, traces, now);
  seed_review_queue(ctx, traces, now);
}

}  // namespace devserver
