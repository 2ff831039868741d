import { useEffect } from "react";
import { useNavigate } from "react-router";
import { isTyping } from "../pages/common/listKeys";

/**
 * The window has no back button of its own: Alt+← and Alt+→ move through the console's history.
 * (The mouse's side buttons do the same; the host takes those, since the page cannot tell them
 * from the others.) Not while the operator is typing, where the chord belongs to the text, nor
 * while a dialog or sheet is open: leaving the page would drop what is being typed or read there.
 */
export function useHistoryKeys(): void {
  const navigate = useNavigate();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
      if (isTyping(event.target) || document.querySelector("[role='dialog']")) return;
      event.preventDefault();
      void navigate(event.key === "ArrowLeft" ? -1 : 1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [navigate]);
}
