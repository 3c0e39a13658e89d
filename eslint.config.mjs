// ESLint for the extension, its page library, the demo and the scripts and
// tests that drive them: the recommended rules and a few that catch the
// mistakes this code is exposed to, with the globals each file runs with.
import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  {
    files: ["extension/**/*.js", "examples/**/*.js"],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "module",
      globals: { ...globals.browser, ...globals.webextensions },
    },
  },
  {
    files: ["**/*.mjs"],
    languageOptions: { ecmaVersion: 2022, sourceType: "module", globals: { ...globals.node } },
  },
  {
    rules: {
      eqeqeq: "error",
      "no-implicit-globals": "error",
      "no-shadow": "error",
      "prefer-const": "error",
    },
  },
  { ignores: ["build*/", "node_modules/"] },
];
