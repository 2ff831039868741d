import { lazy, type ComponentType, type ReactElement } from "react";

export type LazyPage = (() => ReactElement) & {
  /** Fetches the page's script ahead of its first opening; a failure is left to that opening. */
  preload(): Promise<void>;
};

/**
 * A page whose script loads when it is first opened (or preloaded). A load that fails rejects
 * into the page's error boundary (its card with "重试"); the next mount then asks for the script
 * again instead of repeating the cached failure.
 */
export function lazyPage(load: () => Promise<ComponentType>): LazyPage {
  let loading: Promise<ComponentType> | null = null;
  let Loaded: ComponentType | null = null;
  const fetchPage = () =>
    (loading ??= load().then(
      (Page) => (Loaded = Page),
      (error: unknown) => {
        loading = null;
        throw error;
      },
    ));
  const attempt = () =>
    lazy(() =>
      fetchPage().then(
        (Page) => ({ default: Page }),
        (error: unknown) => {
          Pending = attempt();
          throw error;
        },
      ),
    );
  let Pending = attempt();
  // Once the script is there the page renders at once, without a pass through its loading state.
  const Page = () => (Loaded ? <Loaded /> : <Pending />);
  return Object.assign(Page, { preload: () => fetchPage().then(() => undefined, () => undefined) });
}
