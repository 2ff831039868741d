/*
 * Derives scores from a random generator seeded with the trace id, then turns them into findings
 * and a Markdown report. The sequence of draws is part of the result: judge_trace takes five for
 * the content dimensions and then one per subagent, so adding or reordering draws changes existing
 * verdicts. quick_score uses a different seed, so its number is independent of the full report's
 * total.
 */
#include "judge.hpp"

#include <cmath>
#include <random>
#include <sstream>

#include "work.hpp"

namespace devserver {

const char* const kContentDimensions[5] = {"情节连贯性", "人物塑造", "文风一致性", "需求贴合度", "语言表达"};

namespace {

// Matched to kContentDimensions by position; reorder both together.
const char* const kFindingText[5] = {
    "第二幕转折缺少铺垫，读者难以理解主角动机的变化",   "配角性格前后不一致，第 3 段与第 7 段的语气矛盾",
    "后半部分突然转为口语化叙述，与前文的书面风格不符", "需求要求的「反转结局」没有出现，结尾落入俗套",
    "存在多处重复用词（“然而”出现 6 次），句式单一",
};

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// A dimension that all but failed is "critical", beyond the usual three grades.
const char* severity(double score) {
  // Bounds belong to the milder grade: 0.4 is high, 0.5 is medium and 0.65 is low.
  return score < 0.4 ? "critical" : score < 0.5 ? "high" : score < 0.65 ? "medium" : "low";
}

}  // namespace

double quick_score(const std::string& trace_id, bool run_failed) {
  std::mt19937_64 rng(seed_of(trace_id) ^ 0x5eed);
  // The draw adds 0 to 0.429, so scores run from 0.2 to 0.63 for a failed run and from 0.55 to
  // 0.98 otherwise.
  double base = run_failed ? 0.2 : 0.55;
  return round2(base + static_cast<double>(rng() % 430) / 1000.0);
}

Judgement judge_trace(const std::string& trace_id, bool run_failed, const Json& subagents) {
  std::mt19937_64 rng(seed_of(trace_id));
  Judgement j;
  Json content = Json::object();
  double sum = 0;
  for (const char* dim : kContentDimensions) {
    // A failed run scores 0.3 to 0.72, so all five dimensions get a finding below. Other runs
    // start at 0.55 and can never be graded high or critical.
    double base = run_failed ? 0.3 : 0.55;
    double v = round2(base + static_cast<double>(rng() % 420) / 1000.0);
    content[dim] = v;
    sum += v;
  }
  Json sub = Json::object();
  for (const auto& name : subagents)
    sub[name.get<std::string>()] = round2(0.5 + static_cast<double>(rng() % 480) / 1000.0);
  const double overall = round2(sum / 5.0);
  j.scores = {{"content_overall", overall}, {"content_scores", content}, {"subagent_scores", sub}};

  j.findings = Json::array();
  for (int i = 0; i < 5; ++i) {
    double v = content[kContentDimensions[i]].get<double>();
    // Grades use the rounded score, so they agree with the printed one. A failed run's draw of 50
    // gives 0.35, which is critical.
    if (v >= 0.75) continue;
    j.findings.push_back(
        {{"severity", severity(v)}, {"dimension", kContentDimensions[i]}, {"finding", kFindingText[i]}});
  }

  std::ostringstream md;
  md.setf(std::ios::fixed);
  md.precision(2);
  md << "# 评估报告\n\n- Trace：`" << trace_id << "`\n- 内容总分：**" << overall
     << "**\n\n## 内容维度\n\n| 维度 | 分数 |\n|---|---|\n";
  // Json objects iterate in key order, so the rows do not follow kContentDimensions.
  for (auto it = content.begin(); it != content.end(); ++it)
    md << "| " << it.key() << " | " << it->get<double>() << " |\n";
  if (!sub.empty()) {
    md << "\n## Subagent 维度\n\n| Agent | 分数 |\n|---|---|\n";
    for (auto it = sub.begin(); it != sub.end(); ++it) md << "| " << it.key() << " | " << it->get<double>() << " |\n";
  }
  md << "\n## 问题清单\n\n";
  if (j.findings.empty()) md << "未发现明显问题。\n";
  for (const auto& f : j.findings)
    md << "- **[" << f["severity"].get<std::string>() << "] " << f["dimension"].get<std::string>() << "**："
       << f["finding"].get<std::string>() << "\n";
  j.report_md = md.str();
  return j;
}

}  // namespace devserver
