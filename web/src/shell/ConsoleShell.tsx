import { Outlet, useLocation } from "react-router";
import { useSessionUser } from "../session/useSessionUser";
import { PageErrorBoundary } from "./PageErrorBoundary";
import { ShortcutsOverlay } from "./ShortcutsOverlay";
import { Sidebar } from "./Sidebar";
import { UpdateBanner } from "./UpdateBanner";
import { useHistoryKeys } from "./useHistoryKeys";

/** Stays mounted while the user moves between console pages, so its session check runs once. */
export function ConsoleShell() {
  const user = useSessionUser();
  const { pathname } = useLocation();
  useHistoryKeys();
  if (!user) return <div className="shell-loading">加载中…</div>;
  return (
    <div className="shell">
      <Sidebar user={user} />
      <main className="shell-main">
        <UpdateBanner />
        {/* Keyed by the path: a failed page's card stays behind when the operator moves on. */}
        <PageErrorBoundary key={pathname}>
          <Outlet />
        </PageErrorBoundary>
      </main>
      <ShortcutsOverlay />
    </div>
  );
}
