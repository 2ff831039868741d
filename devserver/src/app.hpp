#pragma once
// The whole server: database, account, demo data, simulated work and the HTTP listener.

#include <memory>
#include <ostream>

#include "options.hpp"

namespace devserver {

class App {
 public:
  // Opens (creating and migrating) the database in the data folder, makes sure the account
  // exists, seeds demo data on first start and binds the listener. Throws on failure.
  App(const Options& options, std::ostream& out);
  ~App();

  int port() const;
  // Starts the simulated work, prints the ready line and serves until stop().
  void run();
  void stop();  // safe from any thread

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
