import { useEffect, useState, type CSSProperties } from "react";
import { Toaster } from "sonner";

type Look = "dark" | "light";

function documentLook(): Look {
  return document.documentElement.getAttribute("data-theme") === "dark" ? "dark" : "light";
}

/** Follows the document's theme attribute as soon as it changes. */
function useDocumentLook(): Look {
  const [look, setLook] = useState(documentLook);
  useEffect(() => {
    const observer = new MutationObserver(() => setLook(documentLook()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    return () => observer.disconnect();
  }, []);
  return look;
}

const TOAST_COLOURS = {
  "--normal-bg": "var(--bg)",
  "--normal-text": "var(--ink)",
  "--normal-border": "var(--line-strong)",
} as CSSProperties;

export function ToastArea() {
  return (
    <Toaster
      className="toast-area"
      theme={useDocumentLook()}
      position="bottom-right"
      richColors
      visibleToasts={3}
      duration={4000}
      style={TOAST_COLOURS}
    />
  );
}
