/*
 * Builds the server settings from three layers: the defaults in Options, then the argument list
 * read left to right, then three environment variables. A repeated option keeps its last value.
 * Host and data directory are checked after the loop, so it is the final value that counts, and a
 * bad value leaves as an exception instead of a partly filled result.
 */
#include "options.hpp"

#include <cstdlib>
#include <stdexcept>

namespace devserver {

namespace {

// An empty variable counts as unset, so VANTOR_DEV_USER set to nothing keeps the default user.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// stoi stops at the first character it cannot use, so used is compared with the length: "80a"
// gives 80 with used 2 of 3 and is refused. When stoi throws, port is still -1 and fails the range
// test, which also covers empty text, where used and size are both 0.
int parse_port(const std::string& text) {
  std::size_t used = 0;
  int port = -1;
  try {
    port = std::stoi(text, &used);
  } catch (const std::exception&) {
  }
  if (used != text.size() || port < 0 || port > 65535)
    throw std::invalid_argument("--port needs a number from 0 to 65535, got '" + text + "'");
  return port;
}

double parse_speed(const std::string& text) {
  std::size_t used = 0;
  double speed = 0;
  try {
    speed = std::stod(text, &used);
  } catch (const std::exception&) {
  }
  // Written as !(speed > 0) because stod accepts "nan", for which speed <= 0 would be false and
  // let it through.
  if (used != text.size() || !(speed > 0) || speed > 100000)
    throw std::invalid_argument("--speed needs a factor above 0 (at most 100000), got '" + text + "'");
  return speed;
}

}  // namespace

bool is_loopback_host(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the value so the loop does not read it as an option. The next argument is taken
    // as it is: in "--host --no-seed" the host becomes "--no-seed" and fails the loopback check.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    // Parsing goes on after --help, so a later bad option still throws.
    if (a == "--help" || a == "-h")
      o.help = true;
    else if (a == "--port")
      o.port = parse_port(value());
    else if (a == "--data-dir")
      o.data_dir = value();
    else if (a == "--speed")
      o.speed = parse_speed(value());
    else if (a == "--host")
      o.host = value();
    else if (a == "--no-seed")
      o.seed = false;
    else if (a == "--no-traffic")
      o.traffic = false;
    else
      throw std::invalid_argument("unknown option '" + a + "' (see --help)");
  }
  if (!is_loopback_host(o.host))
    throw std::invalid_argument("--host must be a loopback address (127.0.0.1, ::1 or localhost); '" + o.host +
                                "' is refused");
  // Done after the check, so callers get a numeric address and not the name.
  if (o.host == "localhost") o.host = "127.0.0.1";
  if (o.data_dir.empty()) throw std::invalid_argument("--data-dir must not be empty");
  if (auto u = env("VANTOR_DEV_USER")) o.user = *u;
  o.password = env("VANTOR_DEV_PASSWORD");
  o.secret_key = env("VANTOR_DEV_SECRET_KEY");
  if (o.secret_key &&
      (o.secret_key->size() != 64 || o.secret_key->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos))
    throw std::invalid_argument("VANTOR_DEV_SECRET_KEY must be 64 hex characters (32 bytes)");
  return o;
}

std::string help_text() {
  return R"(vantor-devserver: development console server (loopback only)

Options:
  --port N         port to listen on (default 8787; 0 picks a free port)
  --host ADDR      loopback address to bind: 127.0.0.1 (default), ::1 or localhost;
                   any other address is refused
  --data-dir DIR   folder for the SQLite database and the generated key (default ./devserver-data)
  --speed F        factor of the simulated clock: F simulated seconds per real second (default 1)
  --no-seed        do not add demo data on first start
  --no-traffic     no simulated production traffic and no background promotion scanner, so
                   the empty states (no active runs, no review tasks) hold; started tests,
                   evaluations and evolutions still run
  --help           this text

Environment:
  VANTOR_DEV_USER        login user name (default "executor")
  VANTOR_DEV_PASSWORD    login password; when unset, one is generated on first start, printed once,
                         and only its argon2id hash is stored
  VANTOR_DEV_SECRET_KEY  64 hex characters: key that encrypts stored API keys; when unset, one is
                         generated into DIR/secret.key

When ready it prints "listening on http://HOST:PORT". SIGINT or SIGTERM stops it cleanly.
)";
}

}  // namespace devserver
