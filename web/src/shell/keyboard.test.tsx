import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { renderConsole } from "../test/renderConsole";
import { apiCalls, ok, servePage } from "../test/servePage";

vi.mock("../api/native", () => import("../test/nativeMock"));

const TRACE = "7f3a9c10-aaaa-4bbb-8ccc-000000000001";
const TEST = "5e5e5e5e-1111-4222-8333-000000000003";
const EVAL = "e1b2c3d4-0000-4000-8000-000000000004";
const SESSION = "abcdef12-0000-4000-8000-000000000005";

const LISTS = {
  "GET /api/traces?limit=50": ok([{ trace_id: TRACE, status: "done" }]),
  "GET /api/tests?status=%E5%85%A8%E9%83%A8&page=1&page_size=50": ok({
    tests: [{ test_id: TEST, case_id: "case-1", version_type: "working", status: "pending", created_at: "" }],
  }),
  "GET /api/eval-agent/sessions?limit=30": ok({ sessions: [{ eval_id: EVAL, status: "done", trace_id: TRACE }] }),
  "GET /api/evolve/sessions?limit=30": ok({ sessions: [{ session_id: SESSION, status: "running" }] }),
};

function serveConsole(extra: Record<string, unknown> = {}) {
  servePage({
    ...LISTS,
    [`GET /api/traces/${TRACE}`]: () => new Promise(() => {}),
    ...extra,
  });
}

async function openConsole(entries = ["/dataset"]) {
  const view = renderConsole(entries);
  await screen.findByRole("navigation");
  return view;
}

const field = () => screen.getByRole("textbox", { name: "按 ID 打开" });
const results = () => within(screen.getByRole("listbox", { name: "匹配的 ID" })).queryAllByRole("option").map((option) => option.textContent);

describe("opening a record by its id", () => {
  it("Ctrl+K puts the cursor in the shell's box, which lists what a prefix matches", async () => {
    serveConsole();
    await openConsole();
    const user = userEvent.setup();
    await user.keyboard("{Control>}k{/Control}");
    expect(field()).toHaveFocus();
    await user.paste("7f3");
    // The trace list and the evaluation both name the trace: it is offered once.
    await waitFor(() => expect(results()).toEqual([`Trace${TRACE}done`]));
    await user.clear(field());
    await user.paste("E1B2");
    await waitFor(() => expect(results()).toEqual([`评估${EVAL}done · trace 7f3a9c10-aaa…`]));
  });

  it.each([
    ["a trace", TRACE.slice(0, 6), `/traces/${TRACE}`, null],
    ["a test without a trace, on the test bench", TEST, "/tests", TEST],
    ["an evaluation, on its page", EVAL, "/evaluation", EVAL],
    ["an evolution session, on its page", SESSION.slice(0, 8), "/evolve", SESSION],
  ])("Enter opens %s", async (_, pasted, path, opened) => {
    serveConsole();
    const view = await openConsole();
    const user = userEvent.setup();
    await user.click(field());
    await user.paste(pasted);
    await waitFor(() => expect(results().length).toBeGreaterThan(0));
    await user.keyboard("{Enter}");
    expect(view.location()).toBe(path);
    expect(view.state()).toEqual(opened ? { open: opened } : null);
    expect(field()).toHaveValue("");
  });

  it("an id pasted and entered before the lists arrive opens once they do", async () => {
    let answer: (reply: unknown) => void = () => {};
    serveConsole({ "GET /api/traces?limit=50": () => new Promise((resolve) => (answer = resolve)) });
    const view = await openConsole();
    const user = userEvent.setup();
    await user.click(field());
    expect(screen.getByText("正在读取列表…")).toBeInTheDocument();
    await user.paste(TRACE);
    await user.keyboard("{Enter}");
    expect(view.location()).toBe("/dataset");
    await act(async () => answer(ok([{ trace_id: TRACE, status: "done" }])));
    await waitFor(() => expect(view.location()).toBe(`/traces/${TRACE}`));
  });

  it("says when nothing matches, and offers an unlisted id of an id's shape as a trace", async () => {
    serveConsole({ "GET /api/traces?limit=50": [500, "boom"] });
    await openConsole();
    const user = userEvent.setup();
    await user.click(field());
    await user.paste("zzzz");
    expect(await screen.findByText("没有匹配的 ID")).toBeInTheDocument();
    await user.clear(field());
    await user.paste("0c0ffee0-1234");
    expect(await screen.findByText("作为 trace ID 打开")).toBeInTheDocument();
    expect(apiCalls()).toContain("GET /api/evolve/sessions?limit=30");
  });
});

describe("moving through the history", () => {
  it("Alt+← and Alt+→ go back and forward", async () => {
    serveConsole();
    const view = await openConsole(["/tests", "/dataset"]);
    await act(async () => fireEvent.keyDown(window, { key: "ArrowLeft", altKey: true }));
    expect(view.location()).toBe("/tests");
    await act(async () => fireEvent.keyDown(window, { key: "ArrowRight", altKey: true }));
    expect(view.location()).toBe("/dataset");
  });

  // What the operator is in the middle of stays: typed text, and a sheet or dialog that is open.
  it.each([
    ["typing in a page's field", "/tests", async () => {
      const field = screen.getByPlaceholderText("case-001");
      await userEvent.type(field, "case-042");
      return () => expect(field).toHaveValue("case-042");
    }],
    ["typing in the id box", "/dataset", async () => {
      await userEvent.type(field(), "7f3a");
      return () => expect(field()).toHaveValue("7f3a");
    }],
    ["a sheet open, its close button focused", "/dataset", async () => {
      await userEvent.click(await screen.findByRole("button", { name: "详情" }));
      within(screen.getByRole("dialog")).getByRole("button", { name: "关闭" }).focus();
      return () => expect(screen.getByRole("dialog")).toHaveTextContent("标题 case-001");
    }],
    ["the shortcuts open", "/dataset", async () => {
      await userEvent.keyboard("?");
      await screen.findByRole("dialog", { name: "快捷键" });
      return () => expect(screen.getByRole("dialog", { name: "快捷键" })).toBeInTheDocument();
    }],
  ])("Alt+← and Alt+→ leave nothing while %s", async (_, path, enter) => {
    serveConsole({
      "GET /api/dataset/cases?layer=golden": ok({ cases: [{ case_id: "case-001", title: "标题 case-001" }], total: 1 }),
      "GET /api/dataset/cases/case-001?layer=golden": () => new Promise(() => {}),
    });
    const view = await openConsole(["/", path, "/evolve"]);
    await view.back();
    const kept = await enter();
    // There is history both ways: either key would leave the page.
    for (const key of ["ArrowLeft", "ArrowRight"]) {
      await act(async () => fireEvent.keyDown(document.activeElement ?? document.body, { key, altKey: true }));
      expect(view.location()).toBe(path);
      kept();
    }
  });

  it("Alt with another key, or an arrow without Alt, stays", async () => {
    serveConsole();
    const view = await openConsole(["/tests", "/dataset"]);
    await act(async () => {
      fireEvent.keyDown(window, { key: "ArrowLeft", altKey: true, shiftKey: true });
      fireEvent.keyDown(window, { key: "ArrowLeft" });
    });
    expect(view.location()).toBe("/dataset");
  });
});

describe("the shortcuts overlay", () => {
  it("opens with ? outside a field, and closes with Escape", async () => {
    serveConsole();
    await openConsole();
    const user = userEvent.setup();
    await user.click(field());
    await user.keyboard("?");
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.keyboard("{Escape}");
    field().blur();
    await user.keyboard("?");
    const dialog = await screen.findByRole("dialog", { name: "快捷键" });
    expect(within(dialog).getByText("Ctrl K")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});
