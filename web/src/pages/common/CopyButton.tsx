import { copyText, phrase } from "./clipboard";
import "./contextMenu.css";

/** A small button that copies `text`; `what` names it in its tooltip and in the toast. */
export function CopyButton({ text, what, label = "⧉" }: { text: () => string; what: string; label?: string }) {
  return (
    <button
      type="button"
      className="copy-button"
      title={phrase("复制", what)}
      aria-label={phrase("复制", what)}
      onClick={(event) => {
        event.stopPropagation();
        void copyText(text(), what);
      }}
    >
      {label}
    </button>
  );
}
