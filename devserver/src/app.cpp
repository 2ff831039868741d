/*
 * Assembles the server and controls its lifetime. Construction does all the preparation, from
 * opening storage to binding the port and registering routes, so port() is usable before run().
 * run() then starts the simulated work and serves until stop() is called from another thread.
 * Route handlers and simulated work reach the same database, clock, hub, key and scheduler through
 * one Context.
 */
#include "app.hpp"

#include <filesystem>

#include "auth.hpp"
#include "clock.hpp"
#include "context.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "demo_models.hpp"
#include "http_server.hpp"
#include "hub.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "scheduler.hpp"
#include "schema.hpp"
#include "seed.hpp"
#include "work.hpp"

namespace devserver {

namespace {

std::filesystem::path prepare_data_dir(const std::string& dir) {
  std::filesystem::path path(dir);
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace

struct App::Impl {
  Impl(const Options& o, std::ostream& output)
      : options(o),
        out(output),
        data_dir((crypto_init(), prepare_data_dir(o.data_dir))),
        clock(o.speed),
        db((data_dir / "devserver.sqlite3").string()),
        box(SecretBox::load(o.secret_key, data_dir)),
        scheduler(clock),
        ctx{db, clock, hub, box, scheduler},
        server(router) {
    migrate(db);
    // Must precede everything that writes simulated times, so new records sort after those stored
    // by an earlier, faster run.
    clock.resume_after(latest_stored_time(db));
    ensure_account(db, o.user, o.password, out);
    recover_interrupted_work(ctx);
    // Bound before seeding: the demo configurations point at this server's own address.
    port = server.bind(o.host, o.port);
    follow_listen_origin(db, origin());
    if (o.seed) seed_demo_data(ctx);
    add_auth_routes(router, db);
    add_stats_routes(router, ctx);
    add_trace_routes(router, ctx);
    add_test_routes(router, ctx);
    add_eval_routes(router, ctx);
    add_evolve_routes(router, ctx);
    add_snapshot_routes(router, ctx);
    add_dataset_routes(router, ctx);
    add_llm_routes(router, ctx);
    add_demo_models_routes(router, db);
  }

  std::string origin() const {
    const auto& host = options.host;
    return "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  }

  // Members are initialised in this order, whatever the initialiser list says: the folder must
  // exist before the database and key file are opened in it, and the context must follow what it
  // refers to.
  Options options;
  std::ostream& out;
  std::filesystem::path data_dir;
  SimClock clock;
  Db db;
  SecretBox box;
  Hub hub;
  Scheduler scheduler;
  Context ctx;
  Router router;
  HttpServer server;
  int port = 0;
};

App::App(const Options& options, std::ostream& out) : impl_(std::make_unique<Impl>(options, out)) {}

// Ends streams and simulated work while the database and the other members they use still exist.
App::~App() {
  impl_->hub.shutdown();
  impl_->scheduler.stop();
}

int App::port() const { return impl_->port; }

void App::run() {
  impl_->scheduler.start();
  if (impl_->options.traffic) {
    start_production_traffic(impl_->ctx);
    start_promote_scanner(impl_->ctx);
  }
  impl_->out << "listening on " << impl_->origin() << std::endl;
  impl_->server.run();
  impl_->scheduler.stop();
}

void App::stop() {
  // Open streams end first (with a closing "error" event), so the listener's workers can finish.
  impl_->hub.shutdown();
  impl_->server.stop();
}

}  // namespace devserver
