import { useEffect } from "react";
import { useLocation, useNavigate } from "react-router";
import { setUnauthorizedHandler } from "../api/client";

/** Sends any 401 to the login screen, except on the login screen itself, where the caller handles it. */
export function UnauthorizedRedirect() {
  const { pathname } = useLocation();
  const navigate = useNavigate();

  useEffect(() => {
    setUnauthorizedHandler(() => {
      if (pathname !== "/login") navigate("/login", { replace: true });
    });
  }, [pathname, navigate]);

  useEffect(() => () => setUnauthorizedHandler(null), []);

  return null;
}
