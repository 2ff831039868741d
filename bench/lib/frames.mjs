// Scripts the window benchmarks run in the page to time what it paints, and the way back to a
// page at rest between measurements.

// Runs in the page: a frame loop that records the gaps between frames.
export const startWatch = `
  const watch = (window.__watch = { gaps: [], running: true, last: performance.now() });
  const tick = (t) => { watch.gaps.push(t - watch.last); watch.last = t; if (watch.running) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  window.__stopWatch = () => { watch.running = false; return { maxGap: Math.max(0, ...watch.gaps), frames: watch.gaps.length }; };
`;

// Calls `done` two frames after `ready()` holds: the change is painted.
export const whenPainted = (ready) => `
  const check = () => {
    if (!(${ready})()) return requestAnimationFrame(check);
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
  };
  requestAnimationFrame(check);`;

/** @param {import("selenium-webdriver").WebDriver} driver @param {(what: string, check: () => Promise<unknown>) => Promise<unknown>} waitFor */
export async function toDashboard(driver, waitFor) {
  await driver.executeScript("location.hash = '#/'");
  await waitFor("the dashboard", () =>
    driver.executeScript("return document.querySelector('.page-header h1')?.textContent === '监测大盘'"),
  );
}
