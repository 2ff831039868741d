// The X server's own input, as a person's mouse and keyboard give it (xdotool), for what WebDriver
// cannot reach: the mouse's side buttons and the system's dialogs over the console's window.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { shotDir, waitFor } from "./console.js";

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });

// Ids of the visible windows whose title matches `name`; empty when there is none.
export function visibleWindows(name) {
  try {
    return xdotool("search", "--onlyvisible", "--name", name).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

export const untilWindow = (name) => waitFor(`the window "${name}"`, () => visibleWindows(name)[0]);
export const untilNoWindow = (name) => waitFor(`the window "${name}" to close`, () => visibleWindows(name).length === 0);

// Presses and releases mouse button `button` (8 back, 9 forward) over the middle of the window.
export function clickButton(windowId, button) {
  xdotool("mousemove", "--window", windowId, "700", "450");
  xdotool("click", String(button));
}

// Gives `windowId` the keyboard (there is no window manager under Xvfb to do it), then lets the
// window settle into taking keys.
export async function focusWindow(windowId) {
  xdotool("windowfocus", "--sync", windowId);
  await new Promise((resolve) => setTimeout(resolve, 300));
}

// The whole screen, dialogs over the console's window included, under the suite's screenshots.
export function screenshotScreen(name) {
  const file = path.join(shotDir, `${name}.png`);
  execFileSync("import", ["-window", "root", file]);
  return file;
}

// Key presses to the window that has the keyboard, as names xdotool knows ("ctrl+a", "Return").
export const pressKeys = (...keys) => xdotool("key", ...keys);
export const typeText = (text) => xdotool("type", "--delay", "10", text);
