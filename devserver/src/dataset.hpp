#pragma once
// The golden layer's revision: a digest over the content of its cases, recomputed whenever a
// case is promoted into it. A stored revision that no longer matches means the layer was changed
// behind the promotion gate.

#include <string>

namespace devserver {

class Db;
std::string golden_hash(Db& db);

}  // namespace devserver
