import { Outlet } from "react-router";
import { useSessionUser } from "../session/useSessionUser";
import { Sidebar } from "./Sidebar";
import { UpdateBanner } from "./UpdateBanner";

/** Stays mounted while the user moves between console pages, so its session check runs once. */
export function ConsoleShell() {
  const user = useSessionUser();
  if (!user) return <div className="shell-loading">加载中…</div>;
  return (
    <div className="shell">
      <Sidebar user={user} />
      <main className="shell-main">
        <UpdateBanner />
        <Outlet />
      </main>
    </div>
  );
}
