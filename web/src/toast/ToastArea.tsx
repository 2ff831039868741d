import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { toast, useToasts, type Toast } from "./toast";

/** How long a toast stays, counted only while the operator can read it and is not pointing at it. */
export const TOAST_MS = 4000;
/** Older toasts wait out of sight behind the newest ones, still counting down. */
export const VISIBLE_TOASTS = 3;

function subscribeVisibility(listener: () => void) {
  document.addEventListener("visibilitychange", listener);
  return () => document.removeEventListener("visibilitychange", listener);
}

const useDocumentHidden = () => useSyncExternalStore(subscribeVisibility, () => document.hidden);

/** Dismisses the toast once it has been shown, unpaused, for `TOAST_MS` in all. */
function useExpiry(id: number, paused: boolean) {
  const left = useRef(TOAST_MS);
  useEffect(() => {
    if (paused) return;
    const started = Date.now();
    const timer = setTimeout(() => toast.dismiss(id), left.current);
    return () => {
      clearTimeout(timer);
      left.current -= Date.now() - started;
    };
  }, [id, paused]);
}

const ICONS = {
  success: "M10 18a8 8 0 1 0 0-16 8 8 0 0 0 0 16Zm3.86-9.8-4.5 5a.75.75 0 0 1-1.1.02l-2-2.1a.75.75 0 1 1 1.08-1.04l1.45 1.52 3.95-4.4a.75.75 0 1 1 1.12 1Z",
  error: "M10 18a8 8 0 1 0 0-16 8 8 0 0 0 0 16Zm0-12a.75.75 0 0 1 .75.75v4a.75.75 0 0 1-1.5 0v-4A.75.75 0 0 1 10 6Zm0 8.25a1 1 0 1 1 0-2 1 1 0 0 1 0 2Z",
};

function ToastItem({ item, hidden, paused }: { item: Toast; hidden: boolean; paused: boolean }) {
  useExpiry(item.id, paused);
  return (
    <li data-toast="" data-type={item.kind} hidden={hidden}>
      <svg data-icon="" viewBox="0 0 20 20" width="16" height="16" aria-hidden="true">
        <path fill="currentColor" fillRule="evenodd" d={ICONS[item.kind]} />
      </svg>
      <div data-content="">
        <div data-title="">{item.text}</div>
      </div>
    </li>
  );
}

/**
 * The console's one toast area, at the bottom right: the newest toasts nearest the corner, a
 * polite live region so that a screen reader reads each toast as it arrives.
 */
export function ToastArea() {
  const toasts = useToasts();
  const hidden = useDocumentHidden();
  const [pointedAt, setPointedAt] = useState(false);
  // The list goes away under a resting pointer without a leave event; a later toast starts unpaused.
  if (toasts.length === 0 && pointedAt) setPointedAt(false);
  const paused = pointedAt || hidden;
  return (
    <section aria-label="通知" aria-live="polite" aria-relevant="additions text" aria-atomic="false">
      {toasts.length > 0 && (
        <ol
          className="toast-area"
          onPointerEnter={() => setPointedAt(true)}
          onPointerLeave={() => setPointedAt(false)}
        >
          {toasts.map((item, i) => (
            <ToastItem key={item.id} item={item} hidden={toasts.length - i > VISIBLE_TOASTS} paused={paused} />
          ))}
        </ol>
      )}
    </section>
  );
}
