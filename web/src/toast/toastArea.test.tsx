import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { toast } from "./toast";
import { TOAST_MS, ToastArea } from "./ToastArea";

const shown = () => [...document.querySelectorAll<HTMLElement>("[data-toast]")].filter((t) => !t.hidden).map((t) => t.textContent);
const all = () => [...document.querySelectorAll("[data-toast]")].map((t) => t.textContent);
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const raise = (kind: "success" | "error", text: string) => act(() => void toast[kind](text));

function setHidden(hidden: boolean) {
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  // Unmounted first, so that putting the document back is not an update outside a test.
  cleanup();
  vi.useRealTimers();
  Reflect.deleteProperty(document, "hidden");
});

describe("toast area", () => {
  it("shows each kind by its text in a polite live region", () => {
    render(<ToastArea />);
    const region = screen.getByRole("region", { name: "通知" });
    expect(region).toHaveAttribute("aria-live", "polite");
    raise("success", "已保存");
    raise("error", "HTTP 500");
    const toasts = [...region.querySelectorAll("[data-toast]")].map((t) => [t.getAttribute("data-type"), t.textContent]);
    expect(toasts).toEqual([
      ["success", "已保存"],
      ["error", "HTTP 500"],
    ]);
  });

  it("shows the newest three, while the older ones still count down out of sight", () => {
    render(<ToastArea />);
    raise("error", "1");
    wait(1000);
    for (const text of ["2", "3", "4"]) raise("error", text);
    expect(shown()).toEqual(["2", "3", "4"]);
    expect(all()).toEqual(["1", "2", "3", "4"]);
    wait(TOAST_MS - 1000);
    expect(all()).toEqual(["2", "3", "4"]);
    wait(1000);
    expect(all()).toEqual([]);
  });

  it("takes a toast away after its time and not a moment before", () => {
    render(<ToastArea />);
    raise("success", "已复制");
    wait(TOAST_MS - 1);
    expect(all()).toEqual(["已复制"]);
    wait(1);
    expect(all()).toEqual([]);
  });

  it("stops the clock while the pointer rests on the toasts, and goes on from where it stopped", () => {
    render(<ToastArea />);
    raise("error", "实时流中断");
    wait(1000);
    const list = document.querySelector(".toast-area")!;
    fireEvent.pointerEnter(list);
    wait(10 * TOAST_MS);
    expect(all()).toEqual(["实时流中断"]);
    fireEvent.pointerLeave(list);
    wait(TOAST_MS - 1001);
    expect(all()).toEqual(["实时流中断"]);
    wait(1);
    expect(all()).toEqual([]);
  });

  it("does not carry a pause over to a later toast once the list under the pointer has gone", () => {
    render(<ToastArea />);
    raise("error", "first");
    fireEvent.pointerEnter(document.querySelector(".toast-area")!);
    act(() => toast.dismiss());
    raise("success", "second");
    wait(TOAST_MS);
    expect(all()).toEqual([]);
  });

  it("stops the clock while the window is hidden", () => {
    render(<ToastArea />);
    raise("success", "进化已启动：0b1e2c3d");
    setHidden(true);
    wait(10 * TOAST_MS);
    expect(all()).toEqual(["进化已启动：0b1e2c3d"]);
    setHidden(false);
    wait(TOAST_MS);
    expect(all()).toEqual([]);
  });
});
