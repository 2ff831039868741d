#pragma once
// The server's own OpenAI-compatible models endpoint, so that the connectivity test of a model
// configuration can pass on one machine without any outside provider. It answers only the demo
// key of this data folder, which is made at random and kept as a hash.

#include <string>

namespace devserver {

class Router;
class Db;

void add_demo_models_routes(Router& router, Db& db);

// Remembers the origin ("http://127.0.0.1:PORT") the server now listens on. Configurations that
// point at the models endpoint under an earlier origin (a start on another port) follow it.
void follow_listen_origin(Db& db, const std::string& origin);

// The base address of the models endpoint at the recorded origin.
std::string demo_models_base_url(Db& db);

// Makes a new demo key, replacing any earlier one, and returns it; only its hash is kept.
std::string issue_demo_key(Db& db);

}  // namespace devserver
