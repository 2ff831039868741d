import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Suspense } from "react";
import { PageErrorBoundary } from "./PageErrorBoundary";
import { lazyPage } from "./lazyPage";

beforeEach(() => {
  // React reports every error it catches on the console; the card is what this file checks.
  vi.spyOn(console, "error").mockImplementation(() => {});
});

function Loaded() {
  return <h1>页面已加载</h1>;
}

function renderPage(Page: ReturnType<typeof lazyPage>) {
  render(
    <PageErrorBoundary>
      <Suspense fallback={<div>加载中…</div>}>
        <Page />
      </Suspense>
    </PageErrorBoundary>,
  );
}

it("a script that cannot load shows the card, and \"重试\" asks for the script again", async () => {
  let reachable = false;
  const load = vi.fn(() =>
    reachable ? Promise.resolve(Loaded) : Promise.reject(new TypeError("Importing a module script failed.")),
  );
  renderPage(lazyPage(load));
  expect(screen.getByText("加载中…")).toBeInTheDocument();
  expect(await screen.findByText("Importing a module script failed.")).toHaveClass("page-error-text");
  expect(screen.queryByText("加载中…")).toBeNull();

  reachable = true;
  const askedBefore = load.mock.calls.length;
  await userEvent.click(screen.getByRole("button", { name: "重试" }));
  expect(await screen.findByText("页面已加载")).toBeInTheDocument();
  expect(load.mock.calls.length).toBeGreaterThan(askedBefore);
  expect(screen.queryByText("页面出错")).toBeNull();
});

it("a script that loaded is not asked for again when the page is opened a second time", async () => {
  const load = vi.fn(() => Promise.resolve(Loaded));
  const Page = lazyPage(load);
  renderPage(Page);
  await screen.findByText("页面已加载");
  renderPage(Page);
  expect(screen.getAllByText("页面已加载")).toHaveLength(2);
  expect(load).toHaveBeenCalledTimes(1);
});

it("a page whose script was preloaded renders at once, without its loading state", async () => {
  const Page = lazyPage(() => Promise.resolve(Loaded));
  await Page.preload();
  renderPage(Page);
  expect(screen.getByText("页面已加载")).toBeInTheDocument();
  expect(screen.queryByText("加载中…")).toBeNull();
});

it("a failed preload is left to the page's opening, which asks again", async () => {
  const load = vi
    .fn<() => Promise<typeof Loaded>>()
    .mockRejectedValueOnce(new TypeError("Importing a module script failed."))
    .mockResolvedValue(Loaded);
  const Page = lazyPage(load);
  await expect(Page.preload()).resolves.toBeUndefined();
  renderPage(Page);
  expect(await screen.findByText("页面已加载")).toBeInTheDocument();
  expect(load).toHaveBeenCalledTimes(2);
});
