import { Suspense, useEffect } from "react";
import { Outlet, useLocation } from "react-router";
import { PageLoading } from "../pages/common/PageStates";
import { useSessionUser } from "../session/useSessionUser";
import { PageErrorBoundary } from "./PageErrorBoundary";
import { preloadPages } from "./pages";
import { ShortcutsOverlay } from "./ShortcutsOverlay";
import { Sidebar } from "./Sidebar";
import { UpdateBanner } from "./UpdateBanner";
import { useHistoryKeys } from "./useHistoryKeys";
import { warmTypeStyles } from "./warmTypeStyles";

/** Stays mounted while the user moves between console pages, so its session check runs once. */
export function ConsoleShell() {
  const user = useSessionUser();
  const { pathname } = useLocation();
  useHistoryKeys();
  // The other pages' scripts and type styles follow the first page's own requests, so that
  // opening one later waits neither for its script nor for its fonts.
  const signedIn = !!user;
  useEffect(() => {
    if (!signedIn) return;
    const timer = setTimeout(async () => {
      await preloadPages();
      await warmTypeStyles();
      // Marks when a first opening of any page costs no more than a later one (bench/page-open).
      performance.mark("pages-prepared");
    }, 0);
    return () => clearTimeout(timer);
  }, [signedIn]);
  if (!user) return <div className="shell-loading">加载中…</div>;
  return (
    <div className="shell">
      <Sidebar user={user} />
      <main className="shell-main">
        <UpdateBanner />
        {/* Keyed by the path: a failed page's card stays behind when the operator moves on. */}
        <PageErrorBoundary key={pathname}>
          {/* A page whose script is still on its way: the shell is there at once, the page says it loads. */}
          <Suspense fallback={<PageLoading text="加载中…" />}>
            <Outlet />
          </Suspense>
        </PageErrorBoundary>
      </main>
      <ShortcutsOverlay />
    </div>
  );
}
