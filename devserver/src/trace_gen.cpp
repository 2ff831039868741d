#include "trace_gen.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "clock.hpp"
#include "db.hpp"

namespace devserver {

const char* const kMetaAgent = "总编排";
const char* const kAddedSkill = "skills/style/dedupe/SKILL.md";
const std::vector<std::string> kSubagents = {"需求分析", "大纲规划", "章节写作", "润色校对", "事实核查"};

namespace {

const std::vector<std::string> kModels = {"deepseek-chat", "glm-4.6", "deepseek-chat", "qwen-max"};

struct SkillTool {
  const char* skill;
  const char* tool;
};
// What each sub-agent loads and calls, in the order of kSubagents.
const SkillTool kWork[] = {
    {"skills/demand/normalize/SKILL.md", "read_file"},     {"skills/outline/three-act/SKILL.md", "todo_write"},
    {"skills/writing/chapter/SKILL.md", "write_file"},     {"skills/style/polish/SKILL.md", "style_check"},
    {"skills/research/fact-check/SKILL.md", "web_search"},
};

std::string failure_text(std::mt19937_64& rng, const std::string& agent, const std::string& tool,
                         const std::string& model) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  switch (pick(6)) {
    case 0:
      return "LLM 调用超时: " + model + " 在 " + std::to_string(60 * (1 + pick(3))) + "s 内无响应";
    case 1:
      return "工具 " + tool + " 调用失败: HTTP 429 Too Many Requests";
    case 2:
      return agent + "输出解析失败: JSON 第 " + std::to_string(3 + pick(40)) + " 行缺少逗号";
    case 3:
      return "上下文窗口溢出: 输入 " + std::to_string(128000 + pick(9000)) + " tokens 超出模型上限 128000";
    case 4:
      return "子任务超出最大轮数 (max_turns=30)";
    default:
      return "工具 " + tool + " 返回空结果";
  }
}

// One beat of a run before it is timed: the plan is built from these, and a rerun of the same case
// is these with a few of them changed.
struct Step {
  enum Op { kOpen, kCall, kClose, kEvent } op;
  double gap_ms;  // since the step before; a call lasts until the step after it
  PlanNode node;  // kOpen, kCall
  PlanEvent event;
  bool failed = false;  // kCall, kClose
  int id = -1;          // kOpen: what its kClose names
  int opener = -1;      // kClose
};

struct Draft {
  Plan head;  // everything but the nodes and beats
  std::vector<Step> steps;
};

class Drafter {
 public:
  Drafter(Draft& draft, std::mt19937_64& rng, double pace) : draft_(draft), rng_(rng), pace_(pace) {}

  int open(int depth, std::string kind, std::string label, std::string agent, std::string tool, std::string model,
           PlanEvent event) {
    const int id = static_cast<int>(draft_.steps.size());
    draft_.steps.push_back(
        {Step::kOpen,
         gap(),
         {depth, std::move(kind), std::move(label), std::move(agent), std::move(tool), std::move(model), 0},
         std::move(event),
         false,
         id});
    return id;
  }
  // A short call: its node is closed by the next beat.
  void call(int depth, std::string kind, std::string label, std::string agent, std::string tool, std::string model,
            PlanEvent event, bool failed = false) {
    draft_.steps.push_back(
        {Step::kCall,
         gap(),
         {depth, std::move(kind), std::move(label), std::move(agent), std::move(tool), std::move(model), 0},
         std::move(event),
         failed});
  }
  void close(int opener, bool failed, PlanEvent event) {
    draft_.steps.push_back({Step::kClose, gap(), {}, std::move(event), failed, -1, opener});
  }
  void event(PlanEvent event) { draft_.steps.push_back({Step::kEvent, gap(), {}, std::move(event)}); }

 private:
  // Whole milliseconds, so that a node's duration is the same wherever in the run it falls.
  double gap() { return std::round(pace_ * static_cast<double>(400 + rng_() % 3600)); }

  Draft& draft_;
  std::mt19937_64& rng_;
  double pace_;
};

std::string title_of(const RunSpec& spec) {
  return spec.session_name.empty() ? std::string("写作任务") : spec.session_name;
}

Draft draft_run(const RunSpec& spec) {
  std::mt19937_64 rng(spec.seed);
  Draft draft;
  Plan& plan = draft.head;
  plan.agent_name = kMetaAgent;
  const std::string model = kModels[rng() % kModels.size()];
  Drafter b(draft, rng, spec.pace);

  int run = b.open(0, "run", title_of(spec), "", "", "", {"run_start", "", "", "", "开始运行"});
  int meta = b.open(1, "agent", kMetaAgent, kMetaAgent, "", "", {"agent_start", kMetaAgent, "", "", ""});
  b.call(2, "llm", "规划写作任务", kMetaAgent, "", model, {"llm_call", kMetaAgent, "", "", ""});
  b.call(2, "todo", "拆分子任务", kMetaAgent, "todo_write", "", {"todo", kMetaAgent, "todo_write", "", ""});

  // Which sub-agents this run uses: always the first three, sometimes the others too.
  std::vector<std::size_t> chosen = {0, 1, 2};
  if (rng() % 2) chosen.push_back(3);
  if (rng() % 3 == 0) chosen.push_back(4);
  const bool fails = static_cast<double>(rng() % 1000) / 1000.0 < spec.fail_chance;
  const std::size_t failing = fails ? rng() % chosen.size() : chosen.size();

  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::string& agent = kSubagents[chosen[i]];
    const SkillTool& work = kWork[chosen[i]];
    int node = b.open(1, "agent", agent, agent, "", "", {"agent_start", agent, "", "", ""});
    b.call(2, "skill", work.skill, agent, "", "", {"skill_load", agent, "", "", work.skill});
    int turns = 1 + static_cast<int>(rng() % 3);
    for (int t = 0; t < turns; ++t) {
      b.call(2, "llm", agent + " 推理", agent, "", model, {"llm_call", agent, "", "", ""});
      plan.input_tokens += 1500 + static_cast<std::int64_t>(rng() % 6000);
      plan.output_tokens += 300 + static_cast<std::int64_t>(rng() % 2500);
      if (i == failing && t == turns - 1) {
        plan.failed = true;
        plan.error = failure_text(rng, agent, work.tool, model);
        b.call(2, "tool", work.tool, agent, work.tool, "", {"tool_call", agent, work.tool, "", ""}, true);
        // Not of type "error": in a live trace stream that type closes the stream for the viewer.
        b.call(2, "error", "运行错误", agent, work.tool, "", {"tool_error", agent, work.tool, plan.error, ""}, true);
        b.close(node, true, {"agent_end", agent, "", plan.error, ""});
        b.close(meta, true, {"agent_end", kMetaAgent, "", "", ""});
        b.close(run, true, {"run_end", "", "", plan.error, "运行失败"});
        return draft;
      }
      b.call(2, "tool", work.tool, agent, work.tool, "", {"tool_call", agent, work.tool, "", ""});
    }
    b.close(node, false, {"agent_end", agent, "", "", ""});
  }
  if (spec.run_purpose == "production" && rng() % 3 == 0) b.event({"user_edit", "", "", "", "编辑修改了终稿的第二段"});
  b.close(meta, false, {"agent_end", kMetaAgent, "", "", ""});
  b.close(run, false, {"run_end", "", "", "", "运行完成"});
  return draft;
}

Plan build(const Draft& draft) {
  Plan plan = draft.head;
  std::vector<int> node_of(draft.steps.size(), -1);  // by the id of an opening step
  double now = 0;
  std::optional<std::pair<int, bool>> pending;
  for (const Step& step : draft.steps) {
    now += step.gap_ms;
    std::vector<std::pair<int, bool>> closes;
    if (pending) closes.push_back(*pending);
    pending.reset();
    if (step.op == Step::kOpen || step.op == Step::kCall) {
      const int index = static_cast<int>(plan.nodes.size());
      plan.nodes.push_back(step.node);
      plan.nodes.back().opened_ms = now;
      if (step.op == Step::kOpen)
        node_of.at(static_cast<std::size_t>(step.id)) = index;
      else
        pending = {index, step.failed};
      plan.beats.push_back({now, index, std::move(closes), step.event});
    } else {
      if (step.op == Step::kClose) closes.emplace_back(node_of.at(static_cast<std::size_t>(step.opener)), step.failed);
      plan.beats.push_back({now, std::nullopt, std::move(closes), step.event});
    }
  }
  return plan;
}

bool is_call(const Step& step, const char* kind) { return step.op == Step::kCall && step.node.kind == kind; }

// Positions of the calls of `kind` made by a sub-agent (not the orchestrator).
std::vector<std::size_t> subagent_calls(const Draft& draft, const char* kind) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < draft.steps.size(); ++i)
    if (is_call(draft.steps[i], kind) && draft.steps[i].node.agent_name != kMetaAgent) out.push_back(i);
  return out;
}

std::size_t pick(std::mt19937_64& rng, std::size_t n) { return static_cast<std::size_t>(rng() % n); }

// A call put in at `at`, right after another call: that one keeps its length, the new one lasts `ms`.
void insert_call(Draft& draft, std::size_t at, Step call, double ms) {
  call.gap_ms = draft.steps[at].gap_ms;
  draft.steps[at].gap_ms = ms;
  draft.steps.insert(draft.steps.begin() + static_cast<std::ptrdiff_t>(at), std::move(call));
}

// The call at `at` taken out: the call before it keeps its length.
void remove_call(Draft& draft, std::size_t at) {
  draft.steps[at + 1].gap_ms = draft.steps[at].gap_ms;
  draft.steps.erase(draft.steps.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

Plan make_plan(const RunSpec& spec) { return build(draft_run(spec)); }

namespace {

// A baseline rerun's draft and the tool call in it that fails; no such call when the run stops on
// a failure of its own or its sub-agents call no tool (`flaky` is then the number of steps).
struct Rerun {
  Draft draft;
  std::size_t flaky;
};

Rerun draft_rerun(const RunSpec& baseline) {
  Rerun rerun{draft_run(baseline), 0};
  const auto tools = subagent_calls(rerun.draft, "tool");
  std::mt19937_64 rng(baseline.seed ^ 0x9e3779b97f4a7c15ULL);
  rerun.flaky = rerun.draft.head.failed || tools.empty() ? rerun.draft.steps.size() : tools[pick(rng, tools.size())];
  return rerun;
}

}  // namespace

Plan make_rerun_baseline(const RunSpec& baseline) {
  Rerun rerun = draft_rerun(baseline);
  if (rerun.flaky == rerun.draft.steps.size()) return build(rerun.draft);
  // The agent goes on after the failed call.
  Step& failing = rerun.draft.steps[rerun.flaky];
  failing.failed = true;
  failing.event.type = "tool_error";
  failing.event.error = "工具 " + failing.node.tool_name + " 调用失败: HTTP 429 Too Many Requests";
  return build(rerun.draft);
}

Plan make_rerun_candidate(const RunSpec& baseline, const RunSpec& candidate) {
  auto [after, flaky] = draft_rerun(baseline);
  if (flaky == after.steps.size()) return make_plan(candidate);
  std::mt19937_64 rng(candidate.seed);
  for (auto& step : after.steps)
    if (step.op == Step::kOpen && step.node.kind == "run") step.node.label = title_of(candidate);

  // A step dropped, and one added: the orchestrator no longer splits the task, and the new skill
  // is loaded right after an agent's own. (Dropping one of an agent's several like turns would
  // leave it open which of them went.)
  for (std::size_t i = 0; i < after.steps.size(); ++i)
    if (is_call(after.steps[i], "todo")) {
      remove_call(after, i);
      break;
    }
  const auto skills = subagent_calls(after, "skill");
  const std::size_t loaded = skills[pick(rng, skills.size())];
  Step added = after.steps[loaded];
  added.node.label = kAddedSkill;
  added.event.message = kAddedSkill;
  insert_call(after, loaded + 1, std::move(added),
              std::round(candidate.pace * static_cast<double>(400 + rng() % 1600)));

  // One model call slower, another faster: a call lasts until the step after it.
  auto models = subagent_calls(after, "llm");
  std::shuffle(models.begin(), models.end(), rng);
  if (!models.empty()) after.steps[models[0] + 1].gap_ms = std::round(after.steps[models[0] + 1].gap_ms * 2.5);
  if (models.size() > 1) after.steps[models[1] + 1].gap_ms = std::round(after.steps[models[1] + 1].gap_ms * 0.4);
  return build(after);
}

void open_run(Db& db, const RunSpec& spec, const Plan& plan, std::int64_t start_ms) {
  db.run(
      "INSERT INTO runs (trace_id, status, run_purpose, agent_name, session_name, endpoint, case_id, started_at) "
      "VALUES (?, 'running', ?, ?, ?, ?, ?, ?)",
      {spec.trace_id, spec.run_purpose, plan.agent_name, spec.session_name, spec.endpoint,
       spec.case_id.empty() ? Value(nullptr) : Value(spec.case_id), SimClock::iso(start_ms)});
}

void apply_beat(Db& db, const std::string& trace_id, const Plan& plan, std::size_t i, std::int64_t start_ms,
                std::int64_t at_ms) {
  const Beat& beat = plan.beats.at(i);
  db.transaction([&] {
    for (auto [index, failed] : beat.closes) {
      const PlanNode& n = plan.nodes[static_cast<std::size_t>(index)];
      db.run("UPDATE nodes SET status = ?, duration_ms = ? WHERE trace_id = ? AND ord = ?",
             {std::string(failed ? "failed" : "done"), static_cast<std::int64_t>(beat.offset_ms - n.opened_ms),
              trace_id, std::int64_t{index}});
    }
    if (beat.open) {
      const PlanNode& n = plan.nodes[static_cast<std::size_t>(*beat.open)];
      auto opt = [](const std::string& s) { return s.empty() ? Value(nullptr) : Value(s); };
      db.run(
          "INSERT INTO nodes (trace_id, ord, node_id, depth, kind, label, agent_name, tool_name, model_name, "
          "duration_ms, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, 'running')",
          {trace_id, std::int64_t{*beat.open}, trace_id.substr(0, 8) + "-n" + std::to_string(*beat.open),
           std::int64_t{n.depth}, n.kind, opt(n.label), opt(n.agent_name), opt(n.tool_name), opt(n.model_name)});
    }
    const PlanEvent& e = beat.event;
    auto opt = [](const std::string& s) { return s.empty() ? Value(nullptr) : Value(s); };
    db.run(
        "INSERT INTO events (trace_id, sequence, type, agent_name, tool_name, error, message, at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {trace_id, static_cast<std::int64_t>(i + 1), e.type, opt(e.agent_name), opt(e.tool_name), opt(e.error),
         opt(e.message), SimClock::iso(at_ms)});
    // Tokens accrue in proportion to progress, so a running run shows its usage so far.
    const double share = static_cast<double>(i + 1) / static_cast<double>(plan.beats.size());
    db.run("UPDATE runs SET event_count = ?, input_tokens = ?, output_tokens = ? WHERE trace_id = ?",
           {static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(plan.input_tokens * share),
            static_cast<std::int64_t>(plan.output_tokens * share), trace_id});
    if (i + 1 == plan.beats.size())
      db.run("UPDATE runs SET status = ?, ended_at = ?, duration_ms = ?, error = ?, ingested = 1 WHERE trace_id = ?",
             {std::string(plan.failed ? "failed" : "done"), SimClock::iso(at_ms), at_ms - start_ms,
              plan.failed ? Value(plan.error) : Value(nullptr), trace_id});
  });
}

void end_run(Db& db, const std::string& trace_id, const std::string& status, const std::string& error,
             std::int64_t at_ms) {
  db.transaction([&] {
    auto run = db.query_one("SELECT started_at, event_count FROM runs WHERE trace_id = ?", {trace_id});
    if (run.is_null()) return;
    const std::int64_t started = SimClock::parse_iso(run["started_at"].get<std::string>());
    const std::int64_t sequence = run["event_count"].get<std::int64_t>() + 1;
    db.run("UPDATE nodes SET status = 'failed' WHERE trace_id = ? AND status = 'running'", {trace_id});
    db.run("INSERT INTO events (trace_id, sequence, type, error, message, at) VALUES (?, ?, 'run_end', ?, ?, ?)",
           {trace_id, sequence, error, std::string("运行结束"), SimClock::iso(at_ms)});
    db.run(
        "UPDATE runs SET status = ?, ended_at = ?, duration_ms = ?, error = ?, event_count = ?, ingested = 1 "
        "WHERE trace_id = ?",
        {status, SimClock::iso(at_ms), at_ms - started, error, sequence, trace_id});
  });
}

void record_plan(Db& db, const RunSpec& spec, const Plan& plan, std::int64_t start_ms) {
  db.transaction([&] {
    open_run(db, spec, plan, start_ms);
    for (std::size_t i = 0; i < plan.beats.size(); ++i)
      apply_beat(db, spec.trace_id, plan, i, start_ms, start_ms + static_cast<std::int64_t>(plan.beats[i].offset_ms));
  });
}

void record_run(Db& db, const RunSpec& spec, std::int64_t start_ms) {
  record_plan(db, spec, make_plan(spec), start_ms);
}

}  // namespace devserver
