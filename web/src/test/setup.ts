import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach } from "vitest";
import { resetNativeMock } from "./nativeMock";

afterEach(() => {
  cleanup();
  resetNativeMock();
  // The toast store outlives a render: a later test's toast area would show this test's toasts.
  toast.dismiss();
});
