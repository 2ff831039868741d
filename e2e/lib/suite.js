// What most suites start with and end with: a development server with demo data, a client of
// its API and a console signed in to it.
import { apiClient, startDevserver } from "./devserver.js";
import { signedInConsole } from "./ui.js";

// Starts the three for a suite's `before`; a console that fails to start takes the server down
// with it, since `after` never learns of a server it was not handed.
/** @param {Parameters<typeof startDevserver>[0]} [options] */
export async function startSignedIn(options) {
  const server = await startDevserver(options);
  try {
    const api = await apiClient(server);
    const app = await signedInConsole(server);
    return { server, api, app };
  } catch (error) {
    await server.stop();
    throw error;
  }
}

// A suite's `after`: also after a `before` that failed half-way.
/** @param {{ app?: { kill(): void }, server?: { stop(): Promise<void> } }} started */
export async function stopSignedIn({ app, server }) {
  app?.kill();
  await server?.stop();
}
