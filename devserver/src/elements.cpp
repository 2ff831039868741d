/*
 * Builds the JSON tree that describes an agent version and derives later versions from it.
 * base_elements assembles the starting tree from the helpers agent and mw, then adds the
 * delegation edges. apply_changes takes such a tree and appends to the prompts and skills of the
 * agents named in the changes. Agents are linked by name alone, in edges and changes alike, so
 * renaming one means changing each place that names it.
 */
#include "elements.hpp"

#include "trace_gen.hpp"

namespace devserver {

namespace {

// skills is a JSON array of paths; each becomes an object with a null load_error, the same shape
// that apply_changes appends.
Json agent(const std::string& kind, const std::string& name, const std::string& prompt, Json skills, Json middlewares) {
  Json skill_list = Json::array();
  for (auto& s : skills) skill_list.push_back({{"path", s}, {"load_error", nullptr}});
  return {{"kind", kind},
          {"name", name},
          {"prompt", {{"body", prompt}}},
          {"skills", skill_list},
          {"middlewares", middlewares}};
}

Json mw(const char* cls, const char* hook) { return {{"class_name", cls}, {"hook", hook}}; }

}  // namespace

Json base_elements() {
  Json agents = Json::array();
  agents.push_back(
      agent("meta", kMetaAgent,
            "你是写作任务的总编排。先理解用户的创作需求，拆分为需求分析、大纲、写作、润色等子任务，"
            "按顺序委派给子 Agent，并在每一步检查产出是否满足需求。\n\n规则：\n1. 不要自己写正文。\n"
            "2. 子任务失败时最多重试一次。\n3. 最终稿交付前必须经过润色校对。",
            {"skills/orchestration/plan/SKILL.md"},
            Json::array({mw("TokenBudgetMiddleware", "before_model"), mw("TraceMiddleware", "around_call")})));
  agents.push_back(agent("subagent", "需求分析",
                         "把用户的原始需求整理为规范化的创作需求：体裁、篇幅、人物、风格、禁忌。",
                         {"skills/demand/normalize/SKILL.md"}, Json::array({mw("TraceMiddleware", "around_call")})));
  agents.push_back(
      agent("subagent", "大纲规划", "根据规范化需求产出三幕式大纲，输出 JSON：{acts: [...]}。",
            {"skills/outline/three-act/SKILL.md"},
            Json::array({mw("JsonRepairMiddleware", "after_model"), mw("TraceMiddleware", "around_call")})));
  agents.push_back(
      agent("subagent", "章节写作", "按大纲逐章写作，每章 1500–3000 字，保持人物性格与文风一致。",
            {"skills/writing/chapter/SKILL.md", "skills/writing/dialogue/SKILL.md"},
            Json::array({mw("TokenBudgetMiddleware", "before_model"), mw("TraceMiddleware", "around_call")})));
  agents.push_back(agent("subagent", "润色校对", "检查错别字、重复用词和风格漂移，给出修改后的全文。",
                         {"skills/style/polish/SKILL.md"}, Json::array({mw("", "after_model")})));
  agents.push_back(agent("subagent", "事实核查", "核查正文中的史实、地名和专业知识，必要时检索。",
                         {"skills/research/fact-check/SKILL.md"}, Json::array()));
  Json relations = Json::array();
  // Matched to kSubagents by position, so both must keep the same order, and kSubagents may not
  // grow beyond these five entries without a new role here.
  const char* roles[] = {"需求规范化", "结构设计", "正文产出", "质量把关", "事实核查"};
  for (std::size_t i = 0; i < kSubagents.size(); ++i)
    relations.push_back({{"from", kMetaAgent}, {"to", kSubagents[i]}, {"role", roles[i]}});
  // The one edge that does not start at the meta agent: the writing agent calls the fact checker
  // itself.
  relations.push_back({{"from", "章节写作"}, {"to", "事实核查"}, {"role", "按需核查"}});
  return {{"subagent_relations", relations}, {"agents", agents}, {"has_source", true}};
}

// Works on its own copy and returns it. A change whose agent name or kind matches nothing leaves
// the tree as it was.
Json apply_changes(Json elements, const Json& changes, std::int64_t version) {
  for (const auto& change : changes) {
    for (auto& a : elements["agents"]) {
      // Reading a const Json with [] requires the key to exist, so each change needs agent and
      // kind, plus description for a prompt or path for a skill.
      if (a["name"] != change["agent"]) continue;
      // Text is appended, never replaced, so additions pile up over versions. Version 3 adds a "##
      // v3 补充" heading with the description below it.
      if (change["kind"] == "prompt")
        a["prompt"]["body"] = a["prompt"]["body"].get<std::string>() + "\n\n## v" + std::to_string(version) +
                              " 补充\n" + change["description"].get<std::string>();
      else if (change["kind"] == "skill")
        a["skills"].push_back({{"path", change["path"]}, {"load_error", nullptr}});
    }
  }
  elements["has_source"] = true;
  return elements;
}

}  // namespace devserver
