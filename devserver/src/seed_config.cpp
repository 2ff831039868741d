/*
 * Builds four agent versions and three model configurations and inserts them as demo rows. The
 * versions are JSON documents derived from the base elements: the second and third apply change
 * lists, and the fourth is edited by hand from the third. Session seeding later looks up the
 * production version and its creation time, so the versions must be stored before it runs. The
 * configurations differ in their key: issued, unknown or absent.
 */
#include "seed_config.hpp"

#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "demo_models.hpp"
#include "elements.hpp"
#include "records.hpp"
#include "trace_gen.hpp"

namespace devserver {

namespace {

constexpr std::int64_t kDay = 24 * 60 * 60 * 1000;

// Long enough that the meta agent's prompt in production runs past what the page shows at once.
constexpr const char* kSelfCheck =
    "交付前逐项自检，任何一项不满足都要退回对应的子 Agent 重做，并在交付说明中写明重做原因：\n"
    "1. 体裁与篇幅：与规范化需求一致，篇幅偏差不超过 10%；超出时优先删减铺垫与重复描写，不得删减关键情节。\n"
    "2. 人物：主要人物的姓名、身份、口吻前后一致；新出场人物必须在大纲中有位置，不得临时添加无关角色。\n"
    "3. 情节：大纲中标注的每一个冲突与转折点都在正文中落地，伏笔在结尾前有回收或明确留白。\n"
    "4. 风格：遵守需求中的语气与禁忌，不出现网络流行语、说教式总结和与体裁不符的修辞。\n"
    "5. 事实：涉及历史、地理与专业知识的段落已经过事实核查，存疑之处改写为不具体的表述。\n"
    "6. 格式：章节标题、分段与对话标点符合中文出版规范，全文没有残留的提示词或批注。\n"
    "7. 交付说明：列出本次委派的子 Agent、各自的重做次数与最终采用的版本，并标注仍需人工确认的段落。\n"
    "8. 预算：总 Token 超出需求预估的 1.5 倍时，先压缩上下文再继续，不得丢弃规范化需求与大纲。";

Json agent(const char* kind, const char* name, const char* prompt, Json skills, Json middlewares) {
  return {{"kind", kind},
          {"name", name},
          {"prompt", {{"body", prompt}}},
          {"skills", std::move(skills)},
          {"middlewares", std::move(middlewares)}};
}

// A null load_error stands for a skill that loaded; v3's legacy-check entry carries a message
// there instead.
Json skill(const char* path) { return {{"path", path}, {"load_error", nullptr}}; }

}  // namespace

void seed_snapshots(Context& ctx, std::int64_t now) {
  Json v1 = base_elements();
  v1["has_source"] = false;
  v1["subagent_relations"] = Json::array();

  Json changes2 =
      Json::array({{{"agent", "大纲规划"}, {"kind", "prompt"}, {"description", "大纲必须标注每幕的冲突与转折点。"}}});
  // Starts from fresh base elements rather than v1, so v1's missing source and emptied relations
  // are not inherited. v3 then builds on v2 and keeps its change.
  Json v2 = apply_changes(base_elements(), changes2, 2);

  Json changes3 =
      Json::array({{{"agent", "章节写作"}, {"kind", "skill"}, {"path", "skills/writing/foreshadow/SKILL.md"}},
                   {{"agent", "章节写作"}, {"kind", "prompt"}, {"description", "每章结尾留一个悬念。"}},
                   {{"agent", kMetaAgent}, {"kind", "prompt"}, {"description", kSelfCheck}}});
  Json v3 = apply_changes(v2, changes3, 3);
  // Index 4 relies on the agent order that base_elements and apply_changes produce. If that order
  // changes, the broken skill lands on another agent; if the list becomes shorter, the JSON
  // library pads it with nulls instead of failing.
  v3["agents"][4]["skills"].push_back(
      {{"path", "skills/style/legacy-check/SKILL.md"}, {"load_error", "SKILL.md 不存在"}});

  // A later version that was rolled back: production stays on v3.
  Json v4 = v3;
  // Replaces the agent's whole middleware list; v4 is a copy, so v3 keeps its own.
  v4["agents"][4]["middlewares"] = Json::array(
      {{{"class_name", ""}, {"hook", ""}}, {{"class_name", "StyleGuardMiddleware"}, {"hook", "after_model"}}});
  v4["agents"].push_back(
      agent("subagent", "摘要生成", "为成稿写 100 字以内的内容摘要，不剧透结局。", Json::array(), Json::array()));
  // The empty prompt is stored as an empty body, not left out.
  v4["agents"].push_back(agent("subagent", "标题生成", "", Json::array({skill("skills/style/title/SKILL.md")}),
                               Json::array({{{"class_name", "TraceMiddleware"}, {"hook", "around_call"}}})));
  v4["subagent_relations"].push_back({{"from", kMetaAgent}, {"to", "摘要生成"}, {"role", "摘要"}});
  v4["subagent_relations"].push_back({{"from", kMetaAgent}, {"to", "标题生成"}, {"role", "起标题"}});

  const struct {
    std::int64_t version;
    const char* status;
    const char* summary;
    // Refers to the local documents v1 to v4 without copying them, so the table must not outlive
    // them.
    const Json& elements;
  } versions[] = {
      {1, "archived", nullptr, v1},
      {2, "archived", "大纲规划：要求标注每幕冲突与转折点（情节连贯性 0.61 → 0.74）", v2},
      {3, "production",
       "章节写作：新增伏笔技能并要求章末悬念；总编排补充交付前的自检清单，情节连贯性与需求贴合度均有提升", v3},
      {4, "archived", "新增摘要生成与标题生成两个子 Agent，润色校对改用新的中间件链；上线后需求贴合度下降，已回滚到 v3",
       v4}};
  // Versions are two days apart: v1 is 8 days old, v2 6, v3 4 and v4 2. The production runs reach
  // back five days, which leaves about a day of runs older than v3 for the published session to
  // start from. The has_source column repeats by hand what v1's document says, so change both
  // together.
  for (const auto& v : versions)
    ctx.db.run(
        "INSERT INTO snapshots (version, status, change_summary, created_at, has_source, elements) VALUES (?, ?, ?, ?, "
        "?, ?)",
        {v.version, std::string(v.status), v.summary ? Value(std::string(v.summary)) : Value(nullptr),
         SimClock::iso(now - (5 - v.version) * 2 * kDay), std::int64_t{v.version == 1 ? 0 : 1},
         store_json(v.elements)});
}

void seed_llm_configs(Context& ctx, std::int64_t now) {
  const std::string base_url = demo_models_base_url(ctx.db);
  const std::string demo_key = issue_demo_key(ctx.db);
  // A key of the demo's form that the endpoint does not know.
  const std::string wrong_key = "sk-demo-" + random_hex(20);
  // The key pointers refer to the two strings above; a null pointer means no key, and then both
  // the sealed key and its hint are stored as null.
  const struct {
    const char* name;
    const char* model;
    const std::string* key;
    int active;
  } configs[] = {{"本地演示-主力", "demo-chat", &demo_key, 1},
                 {"本地演示-错误 Key", "demo-judge", &wrong_key, 0},
                 {"本地演示-未填 Key", "demo-chat", nullptr, 0}};
  // The key itself is stored sealed, with its last four characters as the hint. A key shorter than
  // that would make substr throw.
  for (const auto& c : configs)
    ctx.db.run(
        "INSERT INTO llm_configs (name, base_url, model, key_sealed, key_hint, is_active, created_at) VALUES (?, ?, ?, "
        "?, ?, ?, ?)",
        {std::string(c.name), base_url, std::string(c.model), c.key ? Value(ctx.box.seal(*c.key)) : Value(nullptr),
         c.key ? Value(c.key->substr(c.key->size() - 4)) : Value(nullptr), std::int64_t{c.active},
         SimClock::iso(now - 3 * kDay)});
}

}  // namespace devserver
