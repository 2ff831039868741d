// ESLint for the web console: the React hooks rules (rules of hooks, complete effect
// dependencies) and the recommended JavaScript and TypeScript rules. Types themselves are
// checked by the console's own `tsc --noEmit`. The pages sit inside the shell and never reach
// back into it: what they share lives in pages/common.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["**/node_modules/**", "**/dist/**"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    files: ["**/src/pages/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["**/shell", "**/shell/**"], message: "Pages do not import from the shell; shared code goes in pages/common." }] },
      ],
    },
  },
);
