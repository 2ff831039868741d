import { useCallback } from "react";
import { useNavigate } from "react-router";
import { logout } from "../api/auth";

/** Logging out always ends on the login screen, whatever the server says. */
export function useLogout(): () => Promise<void> {
  const navigate = useNavigate();
  return useCallback(async () => {
    try {
      await logout();
    } catch {
      // The session is left behind either way; the login screen follows.
    }
    navigate("/login", { replace: true });
  }, [navigate]);
}
