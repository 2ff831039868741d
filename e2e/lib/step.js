// Runs one step of a flow; when it fails, the window as it was then is saved as a screenshot.
import { screenshot } from "./console.js";

export async function step(app, name, fn) {
  try {
    return await fn();
  } catch (error) {
    const file = await screenshot(app.driver, `FAILED-${name.replace(/[^\w-]+/g, "_")}`).catch(() => null);
    if (file) error.message += `\n(screenshot: ${file})`;
    throw error;
  }
}
