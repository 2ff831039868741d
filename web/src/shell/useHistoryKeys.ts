import { useEffect } from "react";
import { useNavigate } from "react-router";

/**
 * The window has no back button of its own: Alt+← and Alt+→ move through the console's history.
 * (The mouse's side buttons do the same; the host takes those, since the page cannot tell them
 * from the others.)
 */
export function useHistoryKeys(): void {
  const navigate = useNavigate();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
      event.preventDefault();
      void navigate(event.key === "ArrowLeft" ? -1 : 1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [navigate]);
}
