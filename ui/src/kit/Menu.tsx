import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";

export type MenuEntry =
  | {
      kind?: "item";
      key: string;
      label: ReactNode;
      onSelect: () => void;
      disabled?: boolean;
      // Shown beside a disabled entry, saying why ("已达 5 层上限").
      hint?: string;
      danger?: boolean;
      // A choice among several: shown with ◉ (true) or ○ (false).
      checked?: boolean;
      indent?: number;
    }
  | { kind: "submenu"; key: string; label: ReactNode; entries: MenuEntry[] }
  | { kind: "separator"; key: string };

export interface MenuProps {
  // The element the menu belongs to (its button); the menu opens below it, right-aligned.
  anchor: HTMLElement;
  entries: MenuEntry[];
  label: string;
  // `refocus`: the menu closed by keyboard (Escape), so the caller should put focus back
  // where the menu came from (its button, or the row that owns it).
  onClose: (refocus: boolean) => void;
}

const EDGE = 8;

// Below the anchor, aligned to its right edge and kept 8 px inside the window; above it
// when it would run off the bottom and there is room above.
function placeBelow(anchor: DOMRect, width: number, height: number): { left: number; top: number } {
  const left = Math.min(Math.max(EDGE, anchor.right - width), window.innerWidth - EDGE - width);
  let top = anchor.bottom + 4;
  if (top + height > window.innerHeight - EDGE) {
    const above = anchor.top - 4 - height;
    top = above >= EDGE ? above : Math.max(EDGE, window.innerHeight - EDGE - height);
  }
  return { left: Math.max(EDGE, left), top };
}

// Beside the entry that opened it: to the right when it fits, else to the left.
function placeBeside(item: DOMRect, width: number, height: number): { left: number; top: number } {
  const left = item.right + width + EDGE <= window.innerWidth ? item.right : Math.max(EDGE, item.left - width);
  const top = Math.max(EDGE, Math.min(item.top, window.innerHeight - EDGE - height));
  return { left, top };
}

function enabledItems(panel: HTMLElement | null): HTMLElement[] {
  return panel ? Array.from(panel.querySelectorAll<HTMLElement>(":scope > [data-menu-item]:not([aria-disabled='true'])")) : [];
}

function moveFocus(panel: HTMLElement | null, step: 1 | -1 | "first" | "last") {
  const items = enabledItems(panel);
  if (items.length === 0) return;
  const current = items.indexOf(document.activeElement as HTMLElement);
  let next: number;
  if (step === "first") next = 0;
  else if (step === "last") next = items.length - 1;
  else next = current < 0 ? (step === 1 ? 0 : items.length - 1) : (current + step + items.length) % items.length;
  items[next]!.focus();
}

interface PanelProps {
  entries: MenuEntry[];
  label: string;
  place: (width: number, height: number) => { left: number; top: number };
  onClose: (refocus: boolean) => void;
  // For a submenu: going back to the entry that opened it.
  onBack?: () => void;
  // Tells the root which panels belong to the menu; returns the way to take one back.
  registerPanel: (el: HTMLElement) => () => void;
}

function MenuPanel({ entries, label, place, onClose, onBack, registerPanel }: PanelProps) {
  const panel = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const [openSub, setOpenSub] = useState<{ key: string; rect: DOMRect; opener: HTMLElement } | null>(null);

  useLayoutEffect(() => {
    const el = panel.current;
    if (!el) return;
    setPosition(place(el.offsetWidth, el.offsetHeight));
    return registerPanel(el);
    // Placed once, when it opens: the window closes menus on scroll anyway.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => {
    if (position) moveFocus(panel.current, "first");
  }, [position !== null]); // eslint-disable-line react-hooks/exhaustive-deps

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.target instanceof HTMLElement && !panel.current?.contains(e.target)) return;
    if (e.target instanceof HTMLElement && e.target.closest("[role=menu]") !== panel.current) return;
    switch (e.key) {
      case "ArrowDown":
        moveFocus(panel.current, 1);
        break;
      case "ArrowUp":
        moveFocus(panel.current, -1);
        break;
      case "Home":
        moveFocus(panel.current, "first");
        break;
      case "End":
        moveFocus(panel.current, "last");
        break;
      case "ArrowLeft":
        if (!onBack) return;
        onBack();
        break;
      case "Escape":
        if (onBack) onBack();
        else onClose(true);
        break;
      case "Tab":
        onClose(false);
        return;
      default:
        return;
    }
    e.preventDefault();
    e.stopPropagation();
  };

  const openSubmenu = (key: string, opener: HTMLElement) => setOpenSub({ key, rect: opener.getBoundingClientRect(), opener });
  const sub = openSub ? entries.find((e) => e.key === openSub.key) : undefined;

  return (
    <>
      <div
        ref={panel}
        role="menu"
        aria-label={label}
        className="k-menu"
        style={position ? { left: position.left, top: position.top } : { left: -9999, top: 0, visibility: "hidden" }}
        onKeyDown={onKeyDown}
      >
        {entries.map((entry) => {
          if (entry.kind === "separator") return <div key={entry.key} role="separator" className="k-menu-separator" />;
          if (entry.kind === "submenu") {
            return (
              <button
                key={entry.key}
                type="button"
                role="menuitem"
                data-menu-item=""
                tabIndex={-1}
                aria-haspopup="menu"
                aria-expanded={openSub?.key === entry.key}
                className="k-menu-item"
                onClick={(e) => openSubmenu(entry.key, e.currentTarget)}
                onKeyDown={(e) => {
                  if (e.key === "ArrowRight" || e.key === "Enter" || e.key === " ") {
                    e.preventDefault();
                    e.stopPropagation();
                    openSubmenu(entry.key, e.currentTarget);
                  }
                }}
              >
                <span className="k-menu-label">{entry.label}</span>
                <span aria-hidden="true" className="k-menu-arrow">
                  ›
                </span>
              </button>
            );
          }
          const classes = ["k-menu-item", entry.danger ? "danger" : ""].filter(Boolean).join(" ");
          return (
            <button
              key={entry.key}
              type="button"
              role={entry.checked === undefined ? "menuitem" : "menuitemradio"}
              aria-checked={entry.checked === undefined ? undefined : entry.checked}
              data-menu-item=""
              tabIndex={-1}
              aria-disabled={entry.disabled || undefined}
              title={entry.disabled ? entry.hint : undefined}
              className={classes}
              style={entry.indent ? { paddingLeft: 12 + entry.indent * 14 } : undefined}
              onClick={() => {
                if (entry.disabled) return;
                onClose(false);
                entry.onSelect();
              }}
            >
              {entry.checked !== undefined && (
                <span aria-hidden="true" className="k-menu-mark">
                  {entry.checked ? "◉" : "○"}
                </span>
              )}
              <span className="k-menu-label">{entry.label}</span>
              {entry.disabled && entry.hint && <span className="k-menu-hint">{entry.hint}</span>}
            </button>
          );
        })}
      </div>
      {sub && sub.kind === "submenu" && openSub && (
        <MenuPanel
          key={sub.key}
          entries={sub.entries}
          label={typeof sub.label === "string" ? sub.label : label}
          place={(w, h) => placeBeside(openSub.rect, w, h)}
          onClose={onClose}
          onBack={() => {
            const opener = openSub.opener;
            setOpenSub(null);
            opener.focus();
          }}
          registerPanel={registerPanel}
        />
      )}
    </>
  );
}

// A pop-up menu of actions. It closes on a click outside, on Escape, on Tab and when
// anything outside it scrolls.
export function Menu({ anchor, entries, label, onClose }: MenuProps) {
  const panels = useRef(new Set<HTMLElement>());
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (anchor.contains(target) || Array.from(panels.current).some((p) => p.contains(target)));
    const onPointer = (e: MouseEvent) => {
      if (!inside(e.target)) closeRef.current(false);
    };
    const onScroll = (e: Event) => {
      if (!inside(e.target)) closeRef.current(false);
    };
    const onResize = () => closeRef.current(false);
    document.addEventListener("mousedown", onPointer, true);
    document.addEventListener("scroll", onScroll, true);
    window.addEventListener("resize", onResize);
    window.addEventListener("blur", onResize);
    return () => {
      document.removeEventListener("mousedown", onPointer, true);
      document.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("resize", onResize);
      window.removeEventListener("blur", onResize);
    };
  }, [anchor]);

  return createPortal(
    <MenuPanel
      entries={entries}
      label={label}
      place={(w, h) => placeBelow(anchor.getBoundingClientRect(), w, h)}
      onClose={(refocus) => closeRef.current(refocus)}
      registerPanel={(el) => {
        panels.current.add(el);
        return () => panels.current.delete(el);
      }}
    />,
    document.body,
  );
}
