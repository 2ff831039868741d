import { defineConfig } from "vitest/config";
import tailwindcss from "@tailwindcss/vite";

// The host embeds exactly one script and one style sheet beside index.html and the icons,
// so the build must never split code or emit helper chunks. The output folder is chosen by
// the caller (`--outDir`), which is why none is set here.
export default defineConfig({
  base: "/",
  plugins: [tailwindcss()],
  oxc: { jsx: { runtime: "automatic" } },
  server: { port: 1421, strictPort: true },
  build: {
    target: "es2022",
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    rolldownOptions: {
      // Libraries mark themselves "use client" for server-rendering frameworks; meaningless here.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
      output: {
        codeSplitting: false,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    restoreMocks: true,
  },
});
