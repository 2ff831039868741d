#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <thread>

#include "app.hpp"
#include "options.hpp"

int main(int argc, char** argv) {
  devserver::Options options;
  try {
    options = devserver::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "vantor-devserver: " << e.what() << std::endl;
    return 2;
  }
  if (options.help) {
    std::cout << devserver::help_text();
    return 0;
  }

  // Signals are taken by one thread with sigwait; every other thread (created below) inherits
  // the blocked mask. A closed peer must not kill the process.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    devserver::App app(options, std::cout);
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      std::cout << "stopping (signal " << sig << ")" << std::endl;
      app.stop();
    });
    app.run();
    // run() also returns when the listener fails on its own; wake the waiter in that case.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  } catch (const std::exception& e) {
    std::cerr << "vantor-devserver: " << e.what() << std::endl;
    return 1;
  }
  std::cout << "stopped" << std::endl;
  return 0;
}
