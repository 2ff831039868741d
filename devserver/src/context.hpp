#pragma once
// What route handlers and simulated work share.

namespace devserver {

class Db;
class SimClock;
class Hub;
class SecretBox;
class Scheduler;

struct Context {
  Db& db;
  const SimClock& clock;
  Hub& hub;
  const SecretBox& box;
  Scheduler& scheduler;
};

}  // namespace devserver
