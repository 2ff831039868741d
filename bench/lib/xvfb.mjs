// A virtual screen of the benchmark's own, on the first free display from :150, so that a run
// never shares its frames with another window.
import { existsSync } from "node:fs";

export async function startXvfb() {
  // Imported here, since the e2e library reads the build folder from the environment the
  // benchmark sets first.
  const { spawnGroup, stopGroup, waitFor } = await import("../../e2e/lib/console.js");
  let display = "";
  for (let n = 150; n < 200 && !display; n++) if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) display = `:${n}`;
  const xvfb = spawnGroup("Xvfb", [display, "-screen", "0", "1920x1200x24", "-nolisten", "tcp"], { stdio: "ignore" });
  process.env.DISPLAY = display;
  await waitFor("Xvfb", () => existsSync(`/tmp/.X11-unix/X${display.slice(1)}`), 10000);
  return { stop: () => stopGroup(xvfb) };
}
