// An evolution's baseline and candidate reruns of one case differ the way two versions' runs do:
// a step more, a step fewer, a tool call that now goes through, a slower and a faster model call,
// and nothing else, the same for the same trace ids.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <tuple>
#include <vector>

#include "trace_gen.hpp"

using namespace devserver;

namespace {

RunSpec rerun(const std::string& trace_id, const char* label, std::uint64_t seed) {
  RunSpec spec;
  spec.trace_id = trace_id;
  spec.run_purpose = "evolve_baseline";
  spec.session_name = std::string(label) + " · 进化 0000abcd";
  spec.seed = seed;
  spec.fail_chance = 0;
  return spec;
}

struct Node {
  std::string key;  // depth, kind and name, the run's own node nameless
  bool failed;
  double duration;
  bool leaf;
};

// Each node's status and duration as the trace shows them once the whole plan is applied.
std::vector<Node> nodes_of(const Plan& plan) {
  std::vector<Node> out;
  for (const auto& n : plan.nodes)
    out.push_back({std::to_string(n.depth) + "/" + n.kind + "/" + (n.kind == "run" ? "" : n.label), false, -1,
                   n.kind != "run" && n.kind != "agent"});
  for (const auto& beat : plan.beats)
    for (auto [index, failed] : beat.closes) {
      auto& node = out[static_cast<std::size_t>(index)];
      node.failed = failed;
      node.duration = beat.offset_ms - plan.nodes[static_cast<std::size_t>(index)].opened_ms;
    }
  return out;
}

struct Diff {
  std::vector<std::string> added, removed;
  std::vector<std::tuple<std::string, bool, bool>> status;     // key, failed before, after
  std::vector<std::tuple<std::string, double>> leaf_duration;  // key, after / before
};

// The longest common subsequence over the keys; of the equally long ones, the one that matches the
// most nodes of equal status and duration.
Diff diff(const std::vector<Node>& a, const std::vector<Node>& b) {
  auto same = [&](std::size_t i, std::size_t j) {
    return a[i].failed == b[j].failed && a[i].duration == b[j].duration;
  };
  std::vector<std::vector<int>> rest(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;) {
      rest[i][j] = std::max(rest[i + 1][j], rest[i][j + 1]);
      if (a[i].key == b[j].key) rest[i][j] = std::max(rest[i][j], rest[i + 1][j + 1] + 1000 + (same(i, j) ? 1 : 0));
    }
  Diff d;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i].key == b[j].key &&
        rest[i][j] == rest[i + 1][j + 1] + 1000 + (same(i, j) ? 1 : 0)) {
      if (a[i].failed != b[j].failed) d.status.emplace_back(a[i].key, a[i].failed, b[j].failed);
      if (a[i].leaf && a[i].duration != b[j].duration)
        d.leaf_duration.emplace_back(a[i].key, b[j].duration / a[i].duration);
      ++i, ++j;
    } else if (j == b.size() || (i < a.size() && rest[i][j] == rest[i + 1][j])) {
      d.removed.push_back(a[i++].key);
    } else {
      d.added.push_back(b[j++].key);
    }
  }
  return d;
}

class RerunPair : public testing::TestWithParam<std::uint64_t> {};

TEST_P(RerunPair, DiffersByTheChangesOfANewVersionAndNothingElse) {
  const RunSpec before = rerun("b-" + std::to_string(GetParam()), "基线", GetParam());
  const RunSpec after = rerun("c-" + std::to_string(GetParam()), "候选", GetParam() * 7919 + 13);
  const Plan baseline = make_rerun_baseline(before);
  const Plan candidate = make_rerun_candidate(before, after);
  EXPECT_FALSE(baseline.failed);
  EXPECT_FALSE(candidate.failed);
  EXPECT_EQ(candidate.nodes.front().label, "候选 · 进化 0000abcd");

  const Diff d = diff(nodes_of(baseline), nodes_of(candidate));
  EXPECT_EQ(d.added, std::vector<std::string>{std::string("2/skill/") + kAddedSkill});
  EXPECT_EQ(d.removed, std::vector<std::string>{"2/todo/拆分子任务"});

  ASSERT_EQ(d.status.size(), 1u) << "only the flaky call changes its status";
  EXPECT_EQ(std::get<0>(d.status[0]).rfind("2/tool/", 0), 0u);
  EXPECT_TRUE(std::get<1>(d.status[0]));
  EXPECT_FALSE(std::get<2>(d.status[0]));

  ASSERT_EQ(d.leaf_duration.size(), 2u) << "every other call takes as long as it did";
  std::vector<double> ratios = {std::get<1>(d.leaf_duration[0]), std::get<1>(d.leaf_duration[1])};
  std::sort(ratios.begin(), ratios.end());
  EXPECT_NEAR(ratios[0], 0.4, 0.01);
  EXPECT_NEAR(ratios[1], 2.5, 0.01);
  for (const auto& [key, ratio] : d.leaf_duration) EXPECT_EQ(key.rfind("2/llm/", 0), 0u) << key;

  // The same trace ids make the same pair.
  const Plan again = make_rerun_candidate(before, after);
  ASSERT_EQ(again.nodes.size(), candidate.nodes.size());
  for (std::size_t i = 0; i < again.nodes.size(); ++i) {
    EXPECT_EQ(again.nodes[i].label, candidate.nodes[i].label);
    EXPECT_EQ(again.nodes[i].opened_ms, candidate.nodes[i].opened_ms);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RerunPair, testing::Values(1u, 2u, 3u, 42u, 777u, 2026u, 90001u, 123456789u));

TEST(RerunPairPlain, AProductionRunIsMadeAsBefore) {
  // The baseline's draft is the production generator's: only the one call differs.
  const RunSpec spec = rerun("b-5", "基线", 5);
  const Plan plain = make_plan(spec);
  const Plan baseline = make_rerun_baseline(spec);
  ASSERT_EQ(plain.nodes.size(), baseline.nodes.size());
  const Diff d = diff(nodes_of(plain), nodes_of(baseline));
  EXPECT_TRUE(d.added.empty() && d.removed.empty() && d.leaf_duration.empty());
  EXPECT_EQ(d.status.size(), 1u);
}

}  // namespace
