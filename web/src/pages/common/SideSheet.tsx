import * as Dialog from "@radix-ui/react-dialog";
import { useCallback, useRef, useState, type ReactNode } from "react";
import { clsx } from "clsx";
import "./sideSheet.css";

/** Where typing or choosing starts in a sheet (a radio group is entered by its own keys). */
const FIRST_FIELD = ["input:not([type='radio']):not([type='checkbox']):not([type='hidden'])", "select", "textarea"]
  .map((field) => `.sheet-body ${field}:enabled`)
  .join(", ");

/**
 * A modal sheet that slides in from the right edge over a dimmed window. Escape, a click on the
 * dimmed part and the close button all close it; focus stays inside while it is open and
 * returns to where it was after. It opens with the focus on its first field, or on the sheet
 * itself when it has none, never on the close button, where a stray Enter would close it.
 */
export function SideSheet({
  open,
  onOpenChange,
  title,
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  children: ReactNode;
}) {
  const content = useRef<HTMLDivElement>(null);
  const focusFirst = (event: Event) => {
    event.preventDefault();
    const sheet = content.current;
    (sheet?.querySelector<HTMLElement>(FIRST_FIELD) ?? sheet)?.focus();
  };
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="sheet-overlay fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          ref={content}
          aria-describedby={undefined}
          onOpenAutoFocus={focusFirst}
          className={clsx(
            "sheet-content fixed inset-y-0 right-0 z-50 flex h-full w-3/4 max-w-[560px] flex-col",
            "border-l border-border bg-background text-foreground shadow-2xl outline-none",
          )}
        >
          <div className="flex items-center gap-3 border-b border-border px-5 py-4">
            <Dialog.Title className="m-0 min-w-0 flex-1 truncate text-base font-semibold">{title}</Dialog.Title>
            <Dialog.Close
              aria-label="关闭"
              className={clsx(
                "sheet-close-x flex size-7 cursor-pointer items-center justify-center rounded-md",
                "text-muted-foreground hover:bg-[var(--hover)] hover:text-foreground",
              )}
            >
              ✕
            </Dialog.Close>
          </div>
          <div className="sheet-body min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/**
 * Which list entry a sheet shows and whether it is open. Closing keeps the entry, so the sheet
 * still shows it while it slides out.
 */
export function useSheet<T>() {
  const [entry, setEntry] = useState<T | null>(null);
  const [open, setOpen] = useState(false);
  const show = useCallback((next: T) => {
    setEntry(() => next);
    setOpen(true);
  }, []);
  const close = useCallback(() => setOpen(false), []);
  return { entry, open, show, close, onOpenChange: setOpen };
}
