// The command line the window benchmarks share: [build folder] [count] [--against <executable>].
// Sets the build folder the e2e helpers read when they are first imported, so call it before that.
import path from "node:path";

export function benchArgs() {
  const positional = [];
  let against = null;
  for (let i = 2; i < process.argv.length; i++) {
    if (process.argv[i] === "--against") against = path.resolve(process.argv[++i]);
    else positional.push(process.argv[i]);
  }
  process.env.VANTOR_BUILD_DIR ??= path.resolve(positional[0] ?? "build/release");
  return { count: positional[1], against };
}
