import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { getCurrentUser, type CurrentUser } from "../api/auth";

/** The logged-in user, asked once; without one, the login screen takes this entry's place. */
export function useSessionUser(): CurrentUser | null {
  const [user, setUser] = useState<CurrentUser | null>(null);
  const navigate = useNavigate();

  useEffect(() => {
    let live = true;
    getCurrentUser().then((found) => {
      if (!live) return;
      if (found) setUser(found);
      else navigate("/login", { replace: true });
    });
    return () => {
      live = false;
    };
    // Once per shell: `navigate` changes with every page move, which must not repeat the check.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return user;
}
