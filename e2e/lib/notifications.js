// The desktop's notification service as a session has it: a session bus of the test's own
// (dbus-daemon) with Debian's notification daemon, dunst, on it, showing on the suite's X server.
// Every notification it receives is written down by a rule of its own configuration, so a test
// reads what the service got, not what the console meant to send.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawnGroup, stopGroup, waitFor } from "./console.js";

const gdbus = (address, ...args) =>
  execFileSync("gdbus", ["call", "--address", address, ...args], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });

// Starts the bus and the daemon; the consoles started afterwards find them through the
// environment (DBUS_SESSION_BUS_ADDRESS), which `stop` gives back as it was.
export async function startNotificationService() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vantor-notices-"));
  const received = path.join(dir, "received");
  const record = path.join(dir, "record.sh");
  // dunst runs the script with the application's name, the summary and the body; each is
  // written aside and then renamed, so a reader never sees half of one.
  writeFileSync(
    record,
    `#!/bin/sh\nprintf '%s\\n%s' "$2" "$3" > "${received}/.part.$$"\nmv "${received}/.part.$$" "${received}/$(date +%s%N)"\n`,
  );
  chmodSync(record, 0o755);
  mkdirSync(received);
  const config = path.join(dir, "dunstrc");
  writeFileSync(
    config,
    [
      "[global]",
      // A click on a notification invokes its default action, as desktops do.
      "    mouse_left_click = do_action, close_current",
      "[urgency_normal]",
      "    timeout = 0",
      "[record]",
      '    summary = "*"',
      `    script = ${record}`,
      "",
    ].join("\n"),
  );

  const bus = spawnGroup("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  let printed = "";
  bus.stdout.on("data", (d) => (printed += d));
  const address = await waitFor("the session bus", () => printed.includes("\n") && printed.trim());
  const before = process.env.DBUS_SESSION_BUS_ADDRESS;
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
  const daemon = spawnGroup("dunst", ["-config", config], { stdio: "ignore", env: { ...process.env } });
  await waitFor("the notification service on the bus", () =>
    gdbus(address, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications").includes("true"),
  );

  return {
    /** Every notification received so far, oldest first, as { title, body }. */
    received: () =>
      readdirSync(received)
        .filter((name) => !name.startsWith("."))
        .sort()
        .map((name) => {
          const [title, ...body] = readFileSync(path.join(received, name), "utf8").split("\n");
          return { title, body: body.join("\n") };
        }),
    /** Clicks the notification shown on the screen, as the operator's mouse would. */
    async click() {
      // The daemon has the notification before its window is on the screen.
      const window = await waitFor("the notification on the screen", () => {
        try {
          const found = execFileSync("xdotool", ["search", "--onlyvisible", "--class", "Dunst"], {
            encoding: "utf8",
            stdio: ["ignore", "pipe", "ignore"],
          });
          return found.trim();
        } catch {
          return null;
        }
      });
      execFileSync("xdotool", ["mousemove", "--window", window.split("\n")[0], "40", "20", "click", "1"]);
    },
    stop() {
      stopGroup(daemon);
      stopGroup(bus);
      if (before === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
      else process.env.DBUS_SESSION_BUS_ADDRESS = before;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
