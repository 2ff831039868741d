import { useEffect } from "react";
import { useNavigate } from "react-router";

/** The mouse's side buttons as the web view numbers them. */
const BACK_BUTTON = 3;
const FORWARD_BUTTON = 4;

/**
 * The window has no back button of its own: Alt+← and Alt+→, and the mouse's back and forward
 * buttons, move through the console's history.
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
    const onButton = (event: MouseEvent) => {
      if (event.button !== BACK_BUTTON && event.button !== FORWARD_BUTTON) return;
      event.preventDefault();
      if (event.type === "mouseup") void navigate(event.button === BACK_BUTTON ? -1 : 1);
    };
    window.addEventListener("keydown", onKey);
    // The press is cancelled too, so that nothing else acts on the same button.
    window.addEventListener("mousedown", onButton);
    window.addEventListener("mouseup", onButton);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("mousedown", onButton);
      window.removeEventListener("mouseup", onButton);
    };
  }, [navigate]);
}
