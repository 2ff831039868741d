import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { toast } from "../toast/toast";
import { afterEach, beforeAll } from "vitest";
import { preloadPages } from "../shell/pages";
import { resetNativeMock } from "./nativeMock";

// The pages' scripts load as the window would have them once the shell has shown; a test of a page
// waits for the page, not for the runner to compile the page's modules on first opening.
beforeAll(() => preloadPages());

afterEach(() => {
  cleanup();
  resetNativeMock();
  // The toast store outlives a render: a later test's toast area would show this test's toasts.
  toast.dismiss();
});
