import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { renderConsole } from "../test/renderConsole";
import { ok, servePage } from "../test/servePage";

vi.mock("../api/native", () => import("../test/nativeMock"));

// A number the dashboard draws as it comes, sent as an object: React refuses to draw it, so the
// page fails while rendering, whatever its loaders check.
const DRAWN_AS_IS = { total: { n: 1 } };

function serveDashboard(overview: () => unknown) {
  servePage({
    "GET /api/stats/overview": overview,
    "GET /api/stats/skills?top=15": ok([]),
    "GET /api/stats/failures?top=8": ok([]),
    "GET /api/active-runs": ok([]),
    "GET /api/tests?status=%E5%85%A8%E9%83%A8&page=1&page_size=50": ok({ tests: [] }),
    "GET /api/tests/agents": ok({ agents: [] }),
  });
}

beforeEach(() => {
  // React reports every error it catches on the console; the card is what this file checks.
  vi.spyOn(console, "error").mockImplementation(() => {});
});

it("a page that fails while rendering shows the card in the shell, and \"重试\" mounts it afresh", async () => {
  let overview: unknown = DRAWN_AS_IS;
  serveDashboard(() => ok(overview));
  renderConsole(["/"]);
  const card = (await screen.findByText("页面出错")).closest(".page-error") as HTMLElement;
  expect(within(card).getByText(/Objects are not valid as a React child/)).toHaveClass("page-error-text");
  expect(screen.getByRole("navigation")).toBeInTheDocument();
  expect(screen.getByText("operator")).toBeInTheDocument();

  overview = { total: 3 };
  await userEvent.click(within(card).getByRole("button", { name: "重试" }));
  expect(await screen.findByText("监测大盘")).toBeInTheDocument();
  expect(screen.getByText("3")).toHaveClass("stat-value");
  expect(screen.queryByText("页面出错")).toBeNull();
});

it("moving to another page leaves the card behind", async () => {
  serveDashboard(() => ok(DRAWN_AS_IS));
  const view = renderConsole(["/"]);
  await screen.findByText("页面出错");
  await userEvent.click(within(screen.getByRole("navigation")).getByText("单次测试"));
  expect(view.location()).toBe("/tests");
  expect(await screen.findByText("暂无测试记录")).toBeInTheDocument();
  expect(screen.queryByText("页面出错")).toBeNull();
});
