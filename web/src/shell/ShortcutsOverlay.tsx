import { useEffect, useState, type ComponentType } from "react";
import { isTyping } from "../pages/common/listKeys";
import { toastError } from "../pages/common/notify";

type Panel = ComponentType<{ open: boolean; setOpen: (open: boolean) => void }>;

/** "?" shows the console's keyboard shortcuts; the dialog's script loads when it is first asked for. */
export function ShortcutsOverlay() {
  const [open, setOpen] = useState(false);
  const [Panel, setPanel] = useState<Panel | null>(null);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "?" || event.ctrlKey || event.altKey || event.metaKey || isTyping(event.target)) return;
      event.preventDefault();
      import("./ShortcutsPanel").then(
        (loaded) => {
          setPanel(() => loaded.ShortcutsPanel);
          setOpen(true);
        },
        (error: unknown) => toastError(error, "快捷键帮助未能加载"),
      );
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return Panel && <Panel open={open} setOpen={setOpen} />;
}
