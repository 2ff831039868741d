import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { serve } from "../test/nativeMock";
import { renderConsole, USER } from "../test/renderConsole";

vi.mock("../api/native", () => import("../test/nativeMock"));

beforeEach(() => {
  serve({
    "GET /api/auth/me": [200, USER],
    check_update: { available: false, status: "up_to_date", current_version: "0.2.4" },
  });
});

function activeEntries(): string[] {
  const nav = screen.getByRole("navigation");
  return within(nav)
    .getAllByRole("link")
    .filter((link) => link.classList.contains("active"))
    .map((link) => link.textContent ?? "");
}

it("an unknown path becomes \"/\" and leaves no history entry", async () => {
  const view = renderConsole(["/tests", "/no/such/page"]);
  await screen.findByText("监测大盘");
  expect(view.location()).toBe("/");
  await view.back();
  expect(view.location()).toBe("/tests");
});

it.each([
  ["/", ["📊监测"]],
  ["/tests", ["🧪单次测试"]],
  ["/evaluation", ["📝评估"]],
  ["/traces/t-1", []],
])("on %s the active entries are %j", async (path, active) => {
  renderConsole([path]);
  await screen.findByRole("navigation");
  expect(activeEntries()).toEqual(active);
});

it("shows the entries in order and moves with a new history entry", async () => {
  const view = renderConsole(["/"]);
  const nav = await screen.findByRole("navigation");
  expect(within(nav).getAllByRole("link").map((link) => link.getAttribute("href"))).toEqual([
    "/", "/evaluation", "/evolve", "/harness", "/dataset", "/tests", "/config",
  ]);
  await userEvent.click(within(nav).getByText("数据集"));
  expect(view.location()).toBe("/dataset");
  await view.back();
  expect(view.location()).toBe("/");
});

it("the user area shows the name and the first 8 characters of the id", async () => {
  renderConsole(["/"]);
  expect(await screen.findByText("operator")).toHaveClass("shell-user-name");
  expect(screen.getByText("u-123456")).toHaveClass("shell-user-id");
  expect(screen.getByRole("button", { name: "退出" })).toHaveAttribute("title", "退出登录");
});
