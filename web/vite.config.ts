import { defineConfig } from "vitest/config";
import tailwindcss from "@tailwindcss/vite";

// The host embeds whatever the build emits: one style sheet, the first script, and one script per
// page that loads on first opening (and the pieces those pages share). The output folder is chosen
// by the caller (`--outDir`), which is why none is set here.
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
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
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
