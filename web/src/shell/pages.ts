import { lazyPage } from "./lazyPage";

// The login screen, the shell and the dashboard come with the first script, so that the window
// starts as fast as a bare one; every other page's script loads when the page is first opened,
// or earlier, once the shell has shown (`preloadPages`).
export const EvolvePage = lazyPage(() => import("../pages/evolve/EvolvePage").then((m) => m.EvolvePage));
export const EvaluationPage = lazyPage(() => import("../pages/evaluation/EvaluationPage").then((m) => m.EvaluationPage));
export const AgentElementsPage = lazyPage(() => import("../pages/harness/AgentElementsPage").then((m) => m.AgentElementsPage));
export const DatasetPage = lazyPage(() => import("../pages/dataset/DatasetPage").then((m) => m.DatasetPage));
export const TestsPage = lazyPage(() => import("../pages/tests/TestsPage").then((m) => m.TestsPage));
export const ModelConfigPage = lazyPage(() => import("../pages/config/ModelConfigPage").then((m) => m.ModelConfigPage));
export const TracePage = lazyPage(() => import("../pages/trace/TracePage").then((m) => m.TracePage));
export const ComparePage = lazyPage(() => import("../pages/compare/ComparePage").then((m) => m.ComparePage));

const LAZY_PAGES = [EvolvePage, EvaluationPage, AgentElementsPage, DatasetPage, TestsPage, ModelConfigPage, TracePage, ComparePage];

/** Fetches every page's script, so that a page opened later paints as fast as one opened before. */
export function preloadPages(): Promise<void> {
  return Promise.all(LAZY_PAGES.map((page) => page.preload())).then(() => undefined);
}
