/*
 * Condenses the golden cases into one digest that changes when their text changes; ordering by
 * case_id makes it independent of row order.
 */
#include "dataset.hpp"

#include "crypto.hpp"
#include "db.hpp"

namespace devserver {

std::string golden_hash(Db& db) {
  std::string material;
  for (auto& row :
       db.query("SELECT case_id, title, demand_md, COALESCE(reference_md, '') AS ref FROM cases WHERE layer = 'golden' "
                "ORDER BY case_id")) {
    for (const char* key : {"case_id", "title", "demand_md", "ref"}) {
      // The length prefix keeps field boundaries distinct: "ab","c" gives 2:ab1:c, but "a","bc"
      // gives 1:a2:bc.
      const auto text = row[key].get<std::string>();
      material += std::to_string(text.size()) + ":" + text;
    }
    material += "\n";
  }
  return blake2b_hex(material);
}

}  // namespace devserver
