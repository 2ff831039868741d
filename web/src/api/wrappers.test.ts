import { answerHttp, callNative, callsOf } from "../test/nativeMock";
import { getCurrentUser, login, logout } from "./auth";
import { getCase, listCases, listPromoteTasks, promoteCase, decidePromoteTask } from "./dataset";
import { listEvaluatedTraces, listEvaluations, startEvaluation } from "./evaluation";
import { publishEvolveSession } from "./evolve";
import { testLlmConfig, updateLlmConfig } from "./llmConfig";
import { getFailureStats, getSkillStats } from "./stats";
import { createTest, listTests, retryTest } from "./testBench";
import { listTraces } from "./traces";

vi.mock("./native", () => import("../test/nativeMock"));

const JSON_HEADER = { "Content-Type": "application/json" };
const P = "/vantor-api";

describe("wrappers send the catalogue's request", () => {
  it.each<[string, () => Promise<unknown>, string, string, object | null, unknown]>([
    ["login", () => login("ann", " pw "), "/api/auth/login", "POST", JSON_HEADER, { username: "ann", password: " pw " }],
    ["logout", () => logout(), "/api/auth/logout", "POST", null, null],
    ["getSkillStats default", () => getSkillStats(), `${P}/api/stats/skills?top=20`, "GET", null, null],
    ["getFailureStats", () => getFailureStats(8), `${P}/api/stats/failures?top=8`, "GET", null, null],
    ["listTraces limit only", () => listTraces({ limit: 50 }), `${P}/api/traces?limit=50`, "GET", null, null],
    ["listTraces all, offset 0 left out",
      () => listTraces({ status: "a b&c", run_purpose: "评测", limit: 5, offset: 0 }),
      `${P}/api/traces?status=a+b%26c&run_purpose=%E8%AF%84%E6%B5%8B&limit=5`, "GET", null, null],
    ["listTraces with offset", () => listTraces({ limit: 5, offset: 10 }), `${P}/api/traces?limit=5&offset=10`, "GET", null, null],
    ["listTests without status", () => listTests({ status: "", page: 1, page_size: 50 }), `${P}/api/tests?page=1&page_size=50`, "GET", null, null],
    ["listTests with status", () => listTests({ status: "running", page: 2, page_size: 10 }), `${P}/api/tests?status=running&page=2&page_size=10`, "GET", null, null],
    ["listPromoteTasks", () => listPromoteTasks({ status: "needs_confirm", page: 1, page_size: 50 }),
      `${P}/api/promote/tasks?status=needs_confirm&page=1&page_size=50`, "GET", null, null],
    ["createTest working drops a version", () => createTest({ case_id: "c1", version_type: "working", version_id: 3 }),
      `${P}/api/tests`, "POST", JSON_HEADER, { case_id: "c1", version_type: "working" }],
    ["createTest snapshot", () => createTest({ case_id: "c1", version_type: "snapshot", version_id: 3 }),
      `${P}/api/tests`, "POST", JSON_HEADER, { case_id: "c1", version_type: "snapshot", version_id: 3 }],
    ["retryTest keeps the id as it is", () => retryTest("t 1"), `${P}/api/tests/t 1/retry`, "POST", null, null],
    ["listCases without layer", () => listCases(), `${P}/api/dataset/cases`, "GET", null, null],
    ["getCase with layer", () => getCase("c9", "growing"), `${P}/api/dataset/cases/c9?layer=growing`, "GET", null, null],
    ["promoteCase sends an empty object", () => promoteCase("c9"), `${P}/api/dataset/cases/c9/promote`, "POST", JSON_HEADER, {}],
    ["decidePromoteTask", () => decidePromoteTask("k1", { decision: "reject" }), `${P}/api/promote/tasks/k1/decide`, "POST", JSON_HEADER, { decision: "reject" }],
    ["startEvaluation", () => startEvaluation("tr"), `${P}/api/eval-agent/start`, "POST", JSON_HEADER, { trace_id: "tr" }],
    ["listEvaluations default", () => listEvaluations(), `${P}/api/eval-agent/sessions?limit=50`, "GET", null, null],
    ["listEvaluatedTraces default", () => listEvaluatedTraces(), `${P}/api/eval-agent/evaluated-traces?limit=100`, "GET", null, null],
    ["publishEvolveSession", () => publishEvolveSession("s1"), `${P}/api/evolve/sessions/s1/publish`, "POST", null, null],
    ["updateLlmConfig without a new key", () => updateLlmConfig(7, { name: "n", api_key: "", base_url: "u", model: "m" }),
      `${P}/api/config/llm/7`, "PUT", JSON_HEADER, { name: "n", base_url: "u", model: "m" }],
    ["updateLlmConfig with a new key", () => updateLlmConfig(7, { name: "n", api_key: "k", base_url: "u", model: "m" }),
      `${P}/api/config/llm/7`, "PUT", JSON_HEADER, { name: "n", api_key: "k", base_url: "u", model: "m" }],
    ["testLlmConfig by id", () => testLlmConfig({ id: 7 }), `${P}/api/config/llm/test`, "POST", JSON_HEADER, { id: 7 }],
  ])("%s", async (_, call, path, method, headers, body) => {
    answerHttp(200, "{}");
    await call();
    expect(callsOf("http_request")).toEqual([{ request: { path, method, headers, body, stream: false } }]);
  });
});

describe("getCurrentUser never fails", () => {
  it.each<[string, () => void, unknown]>([
    ["a user object", () => answerHttp(200, '{"username":"ann","user_id":"u-123456789"}'), { username: "ann", user_id: "u-123456789" }],
    ["401", () => answerHttp(401, '{"username":"ann"}'), null],
    ["success without JSON", () => answerHttp(200, ""), null],
    ["JSON null", () => answerHttp(200, "null"), null],
    ["JSON false", () => answerHttp(200, "false"), null],
    ["JSON 0", () => answerHttp(200, "0"), null],
    ["JSON empty text", () => answerHttp(200, '""'), null],
    ["the command fails", () => callNative.mockRejectedValue("请求失败: timeout"), null],
  ])("%s", async (_, arrange, user) => {
    arrange();
    await expect(getCurrentUser()).resolves.toEqual(user);
  });
});
