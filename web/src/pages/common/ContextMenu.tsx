import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import "./contextMenu.css";

export interface MenuItem {
  label: string;
  run(): void;
}

interface OpenMenu {
  x: number;
  y: number;
  items: MenuItem[];
}

function Menu({ menu, onClose }: { menu: OpenMenu; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: menu.x, top: menu.y });
  // Whatever had the focus before the menu took it gets it back as the menu closes, however it
  // closes (a click elsewhere then moves it on, as a click does).
  const [returnTo] = useState(() => document.activeElement);
  const close = useCallback(() => {
    const holding = box.current?.contains(document.activeElement);
    onClose();
    if (holding && returnTo instanceof HTMLElement) returnTo.focus({ preventScroll: true });
  }, [onClose, returnTo]);

  // Kept inside the window, and the first item takes the focus for the keyboard.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const { width, height } = element.getBoundingClientRect();
    setPlace({
      left: Math.max(0, Math.min(menu.x, window.innerWidth - width - 4)),
      top: Math.max(0, Math.min(menu.y, window.innerHeight - height - 4)),
    });
    element.querySelector("button")?.focus();
  }, [menu]);

  useEffect(() => {
    const away = (event: Event) => {
      if (!box.current?.contains(event.target as Node)) close();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    document.addEventListener("mousedown", away, true);
    document.addEventListener("scroll", away, true);
    document.addEventListener("keydown", key);
    window.addEventListener("blur", close);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("mousedown", away, true);
      document.removeEventListener("scroll", away, true);
      document.removeEventListener("keydown", key);
      window.removeEventListener("blur", close);
      window.removeEventListener("resize", close);
    };
  }, [close]);

  const moveFocus = (step: number) => {
    const buttons = [...(box.current?.querySelectorAll("button") ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    buttons[(at + step + buttons.length) % buttons.length]?.focus();
  };

  return createPortal(
    <div
      ref={box}
      role="menu"
      className="context-menu"
      style={place}
      onKeyDown={(event) => {
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
          event.preventDefault();
          moveFocus(event.key === "ArrowDown" ? 1 : -1);
        }
      }}
    >
      {menu.items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className="plain-row context-menu-item"
          onClick={() => {
            close();
            item.run();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}

/**
 * A menu of the console's own in place of the web view's: `open` from a contextmenu handler,
 * and render `menu` anywhere in the component.
 */
export function useContextMenu(): { open(event: MouseEvent, items: MenuItem[]): void; menu: ReactNode } {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const close = useCallback(() => setMenu(null), []);
  const open = useCallback((event: MouseEvent, items: MenuItem[]) => {
    event.preventDefault();
    event.stopPropagation();
    setMenu({ x: event.clientX, y: event.clientY, items });
  }, []);
  return { open, menu: menu && <Menu menu={menu} onClose={close} /> };
}
