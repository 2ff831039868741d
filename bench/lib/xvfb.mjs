// A virtual screen of the benchmark's own, so that a run never shares its frames with another
// window. Xvfb picks a free display itself and tells it on a pipe: it also clears the locks that
// killed servers leave behind, which a search of our own would take for displays in use.
export async function startXvfb() {
  // Imported here, since the e2e library reads the build folder from the environment the
  // benchmark sets first.
  const { spawnGroup, stopGroup, withTimeout } = await import("../../e2e/lib/console.js");
  const xvfb = spawnGroup("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const pipe = /** @type {import("node:stream").Readable} */ (xvfb.stdio[3]);
  const display = await withTimeout(
    new Promise((resolve, reject) => {
      let told = "";
      pipe.on("data", (chunk) => {
        told += chunk;
        if (told.includes("\n")) resolve(`:${told.trim()}`);
      });
      xvfb.on("exit", (code) => reject(new Error(`Xvfb ended (${code}) before it named its display`)));
    }),
    10000,
    "Xvfb to name its display",
  );
  process.env.DISPLAY = display;
  return { stop: () => stopGroup(xvfb) };
}
