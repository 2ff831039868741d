// Model configurations: stored keys are encrypted at rest and never answered; the connectivity
// test really calls the endpoint.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "api_client.hpp"
#include "expect_json.hpp"
#include "models_endpoint.hpp"
#include "server_process.hpp"

using namespace devtest;

namespace {

Json find_config(ApiClient& c, const Json& id) {
  for (const auto& cfg : c.get("/api/config/llm/list").json())
    if (cfg["id"] == id) return cfg;
  return nullptr;
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(LlmConfig, LifecycleNeverAnswersTheKey) {
  ApiClient c = shared_client();
  const std::string key = "sk-secret-key-for-lifecycle-7788";
  Reply created =
      c.post("/api/config/llm",
             {{"name", "本地测试"}, {"api_key", key}, {"base_url", "http://127.0.0.1:9/v1"}, {"model", "test-model"}});
  ASSERT_EQ(created.status / 100, 2) << created.body;
  const Json id = created.json()["id"];
  Json cfg = find_config(c, id);
  EXPECT_TRUE(HasMembers(cfg, {"id", "name", "base_url", "model", "is_active", "has_key", "key_hint"}));
  EXPECT_TRUE(cfg["has_key"].get<bool>());
  EXPECT_EQ(cfg["key_hint"], "7788");
  EXPECT_FALSE(cfg.contains("api_key"));

  // An update without a key keeps the stored one; with a key it replaces it.
  ASSERT_EQ(
      c.put("/api/config/llm/" + id.dump(), {{"name", "改名"}, {"base_url", "http://127.0.0.1:9/v1"}, {"model", "m2"}})
          .status,
      200);
  cfg = find_config(c, id);
  EXPECT_EQ(cfg["name"], "改名");
  EXPECT_EQ(cfg["key_hint"], "7788");
  ASSERT_EQ(c.put("/api/config/llm/" + id.dump(), {{"name", "改名"},
                                                   {"api_key", "sk-another-key-0001"},
                                                   {"base_url", "http://127.0.0.1:9/v1"},
                                                   {"model", "m2"}})
                .status,
            200);
  EXPECT_EQ(find_config(c, id)["key_hint"], "0001");

  ASSERT_EQ(c.post("/api/config/llm/" + id.dump() + "/activate").status, 200);
  int active = 0;
  for (const auto& other : c.get("/api/config/llm/list").json()) active += other["is_active"].get<bool>();
  EXPECT_EQ(active, 1);
  EXPECT_TRUE(find_config(c, id)["is_active"].get<bool>());

  // Nothing on the wire or on disk holds a key in clear.
  for (const std::string& body : {created.body, c.get("/api/config/llm/list").body}) {
    EXPECT_EQ(body.find(key), std::string::npos);
    EXPECT_EQ(body.find("sk-another-key-0001"), std::string::npos);
  }
  const auto& dir = shared_server().data_dir();
  const std::string disk = file_bytes(dir / "devserver.sqlite3") + file_bytes(dir / "devserver.sqlite3-wal");
  EXPECT_EQ(disk.find("sk-another-key-0001"), std::string::npos);
  EXPECT_EQ(disk.find(key), std::string::npos);

  ASSERT_EQ(c.del("/api/config/llm/" + id.dump()).status, 200);
  EXPECT_TRUE(find_config(c, id).is_null());
  EXPECT_EQ(c.del("/api/config/llm/" + id.dump()).status, 404);
}

TEST(LlmConfig, ConnectivityTestCallsTheEndpoint) {
  ApiClient c = shared_client();
  ModelsEndpoint endpoint("sk-good-key-123456");

  Json ok = c.post("/api/config/llm/test",
                   {{"api_key", "sk-good-key-123456"}, {"base_url", endpoint.base_url()}, {"model", "test-model"}})
                .json();
  EXPECT_TRUE(HasMembers(ok, {"ok", "latency_ms", "error"}));
  EXPECT_TRUE(ok["ok"].get<bool>());
  EXPECT_GE(ok["latency_ms"].get<int>(), 0);

  Json refused = c.post("/api/config/llm/test",
                        {{"api_key", "sk-bad"}, {"base_url", endpoint.base_url() + "/"}, {"model", "test-model"}})
                     .json();
  EXPECT_FALSE(refused["ok"].get<bool>());
  EXPECT_NE(refused["error"].get<std::string>().find("401"), std::string::npos);
  EXPECT_EQ(refused["error"].get<std::string>().find("sk-bad"), std::string::npos) << refused["error"];
  EXPECT_EQ(endpoint.requests(), 2);

  // A stored configuration is tested with its stored (decrypted) key.
  Json id = c.post("/api/config/llm", {{"name", "探测"},
                                       {"api_key", "sk-good-key-123456"},
                                       {"base_url", endpoint.base_url()},
                                       {"model", "test-model"}})
                .json()["id"];
  Json stored = c.post("/api/config/llm/test", {{"id", id}}).json();
  EXPECT_TRUE(stored["ok"].get<bool>()) << stored.dump();
  EXPECT_EQ(endpoint.requests(), 3);
  c.del("/api/config/llm/" + id.dump());

  // The endpoint quotes the wrong stored key in its refusal; the reason keeps none of it beyond
  // the last four characters the list already shows as the hint.
  const std::string wrong = "sk-wrong-stored-key-4242";
  Json wrong_id =
      c.post("/api/config/llm",
             {{"name", "错"}, {"api_key", wrong}, {"base_url", endpoint.base_url()}, {"model", "test-model"}})
          .json()["id"];
  const std::string reason = c.post("/api/config/llm/test", {{"id", wrong_id}}).json()["error"].get<std::string>();
  EXPECT_NE(reason.find("HTTP 401"), std::string::npos) << reason;
  EXPECT_NE(reason.find("Incorrect API key provided"), std::string::npos) << reason;
  for (std::size_t at = 0; at + 5 <= wrong.size(); ++at)
    EXPECT_EQ(reason.find(wrong.substr(at, 5)), std::string::npos) << reason;
  c.del("/api/config/llm/" + wrong_id.dump());

  Json unreachable =
      c.post("/api/config/llm/test", {{"api_key", "k"}, {"base_url", "http://127.0.0.1:9"}, {"model", "m"}}).json();
  EXPECT_FALSE(unreachable["ok"].get<bool>());
  EXPECT_FALSE(unreachable["error"].get<std::string>().empty());
}

// A stored key goes only where it was given for: an edit that moves the address to another
// origin (scheme, host or port) without typing the key again is refused, so the next
// connectivity test cannot send the old key to the new address. Within the origin it is kept.
TEST(LlmConfig, AStoredKeyDoesNotFollowTheAddressToAnotherOrigin) {
  ApiClient c = shared_client();
  const std::string key = "sk-kept-for-its-origin-5150";
  ModelsEndpoint home(key), elsewhere("sk-typed-for-elsewhere-1");
  const std::string base = home.base_url();                    // http://127.0.0.1:PORT/v1
  const std::string origin = base.substr(0, base.size() - 3);  // http://127.0.0.1:PORT
  const std::string port = origin.substr(origin.rfind(':'));   // :PORT
  Json id =
      c.post("/api/config/llm", {{"name", "换址"}, {"api_key", key}, {"base_url", base}, {"model", "m"}}).json()["id"];
  const auto edit = [&](const std::string& url, const char* new_key = nullptr) {
    Json body = {{"name", "换址"}, {"base_url", url}, {"model", "m"}};
    if (new_key) body["api_key"] = new_key;
    return c.put("/api/config/llm/" + id.dump(), body);
  };

  const struct {
    std::string url;
    bool kept;
  } cases[] = {
      {origin + "/v1/", true},
      {origin + "/other/path", true},
      {elsewhere.base_url(), false},
      {"http://localhost" + port + "/v1", false},
      {"https://127.0.0.1" + port + "/v1", false},
      // The old origin as the user part of an address on another host.
      {"http://127.0.0.1" + port + "@elsewhere.invalid/v1", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.url);
    Reply edited = edit(k.url);
    if (k.kept) {
      EXPECT_EQ(edited.status, 200) << edited.body;
      EXPECT_EQ(find_config(c, id)["base_url"], k.url);
    } else {
      EXPECT_EQ(edited.status, 400) << edited.body;
      EXPECT_NE(edited.body.find("api_key"), std::string::npos) << edited.body;
      EXPECT_NE(find_config(c, id)["base_url"], k.url) << "the refused address was stored";
      EXPECT_TRUE(c.post("/api/config/llm/test", {{"id", id}}).json()["ok"].get<bool>());
    }
    ASSERT_EQ(edit(base).status, 200);
  }
  EXPECT_EQ(elsewhere.requests(), 0) << "the stored key went to another address";

  // With the key typed again the address may move anywhere, and the test takes the new key there.
  Reply moved = edit(elsewhere.base_url(), "sk-typed-for-elsewhere-1");
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(find_config(c, id)["key_hint"], "re-1");
  EXPECT_TRUE(c.post("/api/config/llm/test", {{"id", id}}).json()["ok"].get<bool>());
  EXPECT_EQ(elsewhere.requests(), 1);
  c.del("/api/config/llm/" + id.dump());
}

// The at-rest key: a malformed one stops the start; a stored key cannot be read with another.
TEST(LlmConfig, StoredKeysNeedTheServersKey) {
  auto [code, out] = ServerProcess::run_to_exit({"--port", "0", "--data-dir", "/nonexistent-unused"},
                                                {{"VANTOR_DEV_SECRET_KEY", "not-hex"}});
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-unused")) << "nothing is created before the settings are checked";
  EXPECT_NE(out.find("VANTOR_DEV_SECRET_KEY"), std::string::npos) << out;

  const std::string key_a(64, 'a'), key_b(64, 'b');
  ModelsEndpoint endpoint("sk-good-key-123456");
  ServerProcess first({.speed = 50, .env = {{"VANTOR_DEV_PASSWORD", "pw"}, {"VANTOR_DEV_SECRET_KEY", key_a}}});
  EXPECT_FALSE(std::filesystem::exists(first.data_dir() / "secret.key")) << "a given key is not written down";
  Json id;
  {
    ApiClient c(first.port());
    ASSERT_EQ(c.login("executor", "pw").status, 200);
    Reply created =
        c.post("/api/config/llm",
               {{"name", "k"}, {"api_key", "sk-good-key-123456"}, {"base_url", endpoint.base_url()}, {"model", "m"}});
    ASSERT_EQ(created.status, 201) << created.body;
    id = created.json()["id"];
    EXPECT_TRUE(c.post("/api/config/llm/test", {{"id", id}}).json()["ok"].get<bool>());
  }
  ASSERT_EQ(first.stop(), 0);
  ServerProcess second({.speed = 50,
                        .env = {{"VANTOR_DEV_PASSWORD", "pw"}, {"VANTOR_DEV_SECRET_KEY", key_b}},
                        .data_dir = first.data_dir()});
  ApiClient c(second.port());
  ASSERT_EQ(c.login("executor", "pw").status, 200);
  Reply tested = c.post("/api/config/llm/test", {{"id", id}});
  ASSERT_EQ(tested.status, 200) << tested.body;
  EXPECT_FALSE(tested.json()["ok"].get<bool>());
  EXPECT_NE(tested.json()["error"].get<std::string>().find("解密"), std::string::npos);
}

// A generated key goes into a file that is private from its creation. A file left at the
// temporary name (by a start that was cut off, or planted there) gets nothing: not one that a
// reader opened while it was readable, nor one behind a link.
TEST(LlmConfig, AGeneratedKeyFileIsPrivateFromItsCreation) {
  namespace fs = std::filesystem;
  const fs::path root = make_temp_folder("vantor-keyfile");
  const struct {
    const char* name;
    void (*leave)(const fs::path& tmp, const fs::path& elsewhere);
  } cases[] = {
      {"a readable leftover", [](const fs::path& tmp, const fs::path&) { std::ofstream(tmp) << "old"; }},
      {"a link to another file",
       [](const fs::path& tmp, const fs::path& elsewhere) {
         std::ofstream(elsewhere).flush();
         fs::create_symlink(elsewhere, tmp);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path dir = root / k.name, elsewhere = root / (std::string(k.name) + ".elsewhere");
    fs::create_directories(dir);
    const fs::path tmp = dir / "secret.key.tmp";
    k.leave(tmp, elsewhere);
    fs::permissions(fs::exists(elsewhere) ? elsewhere : tmp, fs::perms(0644));
    const int reader = ::open(tmp.c_str(), O_RDONLY);  // opened while anyone could
    ASSERT_GE(reader, 0);

    ServerProcess server({.speed = 50, .data_dir = dir});
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "secret.key").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string key = file_bytes(dir / "secret.key");
    EXPECT_EQ(key.size(), 65u) << "64 hex characters and a line end";

    char seen[128];
    const auto got = ::pread(reader, seen, sizeof seen, 0);
    ::close(reader);
    EXPECT_EQ(std::string(seen, got > 0 ? static_cast<std::size_t>(got) : 0).find(key.substr(0, 64)), std::string::npos)
        << "the key went into the file opened before it was private";
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(file_bytes(elsewhere), "") << "the key was written through the link";
    }
  }
  fs::remove_all(root);
}

// A key file that is there but cannot be read may still hold the key every stored API key was
// sealed with (a link to a volume not mounted yet, say): the start is refused with the reason,
// and nothing is written over it.
TEST(LlmConfig, AKeyFileThatCannotBeReadStopsTheStart) {
  namespace fs = std::filesystem;
  const fs::path root = make_temp_folder("vantor-keyfile");
  const struct {
    const char* name;
    void (*place)(const fs::path& file);
    const char* reason;
  } cases[] = {
      {"a link to a file that is not there",
       [](const fs::path& file) { fs::create_symlink(file.parent_path() / "elsewhere" / "secret.key", file); },
       "No such file or directory"},
      {"a link to itself", [](const fs::path& file) { fs::create_symlink(file, file); }, "Too many levels"},
      {"a folder", [](const fs::path& file) { fs::create_directory(file); }, "Is a directory"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path dir = root / k.name, file = dir / "secret.key";
    fs::create_directories(dir);
    k.place(file);
    const auto before = fs::symlink_status(file).type();

    auto [code, out] =
        ServerProcess::run_to_exit({"--port", "0", "--data-dir", dir.string()}, {{"VANTOR_DEV_PASSWORD", "pw"}});
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find(file.string()), std::string::npos) << out;
    EXPECT_NE(out.find(k.reason), std::string::npos) << out;
    EXPECT_EQ(out.find("listening on"), std::string::npos) << out;
    EXPECT_EQ(fs::symlink_status(file).type(), before) << "something was written over the key file";
  }
  fs::remove_all(root);
}
