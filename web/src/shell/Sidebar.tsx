import { clsx } from "clsx";
import { NavLink } from "react-router";
import type { CurrentUser } from "../api/auth";
import { useLogout } from "../session/useLogout";
import { IdSearch } from "./IdSearch";
import { NAV_ITEMS } from "./navItems";

export function Sidebar({ user }: { user: CurrentUser }) {
  const logout = useLogout();
  return (
    <aside className="shell-sidebar">
      <div className="shell-brand">
        <span>🧬</span>
        <span>塔霖</span>
      </div>
      <IdSearch />
      <nav className="shell-nav">
        {NAV_ITEMS.map((item) => (
          <NavLink
            key={item.to}
            to={item.to}
            end={item.exact}
            className={({ isActive }) => clsx("shell-nav-item", isActive && "active")}
          >
            <span className="shell-nav-icon">{item.icon}</span>
            <span>{item.label}</span>
          </NavLink>
        ))}
      </nav>
      <div className="shell-user">
        <div className="shell-user-info">
          <div className="shell-user-name">{user.username}</div>
          <div className="shell-user-id">{String(user.user_id ?? "").slice(0, 8)}</div>
        </div>
        <button type="button" className="shell-logout" title="退出登录" onClick={logout}>
          退出
        </button>
      </div>
    </aside>
  );
}
