import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { callsOf, emit, listenerCount, serve } from "../test/nativeMock";
import { parseChangelog } from "./changelog";
import { ToastArea } from "../toast/ToastArea";
import { UpdateBanner } from "./UpdateBanner";

vi.mock("../api/native", () => import("../test/nativeMock"));

const OFFER = { available: true, status: "update_available", current_version: "0.2.4", version: "0.3.0", body: "修复\n新增" };
const NONE = { available: false, status: "up_to_date", current_version: "0.2.4" };

describe("parseChangelog", () => {
  it.each<[string | undefined, string[]]>([
    [undefined, []],
    ["", []],
    ['["修复登录", " 新增 "]', ["修复登录", " 新增 "]],
    ["[]", []],
    ['["a", 1]', ['["a", 1]']],
    ['"just text"', ['"just text"']],
    ["  first \n\n second\r\n", ["first", "second"]],
    ["\n  \n\t\n", []],
    ["{not json", ["{not json"]],
  ])("%j gives %j", (body, lines) => {
    expect(parseChangelog(body)).toEqual(lines);
  });
});

async function showBanner(check: unknown = OFFER) {
  serve({ check_update: check, install_update: () => new Promise(() => {}) });
  const view = render(
    <>
      <UpdateBanner />
      <ToastArea />
    </>,
  );
  await act(async () => {});
  return view;
}

describe("update banner", () => {
  it("appears for an available update and offers the notes", async () => {
    await showBanner();
    expect(screen.getByText(/发现新版本 v0\.3\.0/)).toHaveTextContent("✨ 发现新版本 v0.3.0（当前 v0.2.4）");
    const toggle = screen.getByRole("button", { name: "更新内容 ▾" });
    await userEvent.click(toggle);
    expect(screen.getAllByRole("listitem").map((item) => item.textContent)).toEqual(["修复", "新增"]);
    await userEvent.click(screen.getByRole("button", { name: "更新内容 ▴" }));
    expect(screen.queryByRole("listitem")).not.toBeInTheDocument();
  });

  it("shows no toggle when the notes hold only blank lines", async () => {
    await showBanner({ ...OFFER, body: "\n \n" });
    expect(screen.getByRole("button", { name: "立即更新" })).toBeInTheDocument();
    expect(screen.queryByText(/更新内容/)).not.toBeInTheDocument();
  });

  it.each([
    ["check_update fails", () => Promise.reject("检查更新失败")],
    ["nothing is available", () => NONE],
  ])("stays hidden when %s", async (_, check) => {
    serve({ check_update: check });
    const { container } = render(<UpdateBanner />);
    await act(async () => {});
    expect(container).toBeEmptyDOMElement();
  });

  it("an event with available false never hides it; a newer offer replaces it", async () => {
    await showBanner();
    act(() => emit("update_available", NONE));
    expect(screen.getByText(/v0\.3\.0/)).toBeInTheDocument();
    act(() => emit("update_available", { ...OFFER, version: "0.3.1" }));
    expect(screen.getByText(/v0\.3\.1/)).toBeInTheDocument();
  });

  it("appears from the event alone and unsubscribes when discarded", async () => {
    const view = await showBanner(NONE);
    act(() => emit("update_available", OFFER));
    expect(screen.getByText(/v0\.3\.0/)).toBeInTheDocument();
    view.unmount();
    expect(listenerCount("update_available")).toBe(0);
  });

  it("declining the confirmation calls nothing", async () => {
    await showBanner();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await userEvent.click(screen.getByRole("button", { name: "立即更新" }));
    expect(confirm).toHaveBeenCalledWith("确认现在下载并安装更新？安装完成后应用将自动重启。");
    expect(callsOf("install_update")).toHaveLength(0);
    expect(screen.getByRole("button", { name: "立即更新" })).toBeEnabled();
  });

  it("installs after confirmation and stays busy while the host works", async () => {
    await showBanner();
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await userEvent.click(screen.getByRole("button", { name: "立即更新" }));
    expect(callsOf("install_update")).toEqual([{}]);
    expect(screen.getByRole("button", { name: "下载安装中…" })).toBeDisabled();
  });

  it.each<[string, unknown, string]>([
    ["a host error text", "下载失败: 404", "更新安装失败"],
    ["an error object", new Error("签名校验失败"), "签名校验失败"],
  ])("an install failure with %s shows %j and re-enables the button", async (_, failure, message) => {
    await showBanner();
    serve({ install_update: () => Promise.reject(failure) });
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await userEvent.click(screen.getByRole("button", { name: "立即更新" }));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "立即更新" })).toBeEnabled();
  });
});
