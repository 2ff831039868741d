#pragma once
// Demo data of the dataset: golden and growing cases taken from recorded production traces, and
// a review queue that holds, from the first start, every score tier, every verdict and a badcase.

#include <cstdint>
#include <string>
#include <vector>

namespace devserver {

struct Context;

// `production` lists finished production traces (at least 60); cases and tasks point at them.
void seed_dataset(Context& ctx, const std::vector<std::string>& production, std::int64_t now);

// The case id of the i-th seeded case (0-based): "case-001" and on.
std::string seeded_case_id(std::size_t i);

}  // namespace devserver
