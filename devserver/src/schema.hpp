#pragma once

#include <cstdint>

namespace devserver {
class Db;
// Creates the tables on a new database and brings an older one up to date (PRAGMA user_version).
void migrate(Db& db);
// The newest simulated time stored in any table (Unix milliseconds; 0 for an empty database).
// Times live in text columns named "at" or ending in "_at", in the clock's ISO form.
std::int64_t latest_stored_time(Db& db);
}  // namespace devserver
