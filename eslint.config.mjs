// ESLint for the extension, its page library, the demo and the scripts and
// tests that drive them: the recommended rules and a few that catch the
// mistakes this code is exposed to, with the globals each file runs with.
import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  {
    files: ["extension/**/*.js", "examples/**/*.js", "tests/browser/pages/**/*.js"],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "module",
      globals: { ...globals.browser, ...globals.webextensions },
    },
  },
  {
    files: ["**/*.mjs"],
    // Node's WebSocket: global from Node 22, behind --experimental-websocket on 20.
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "module",
      globals: { ...globals.node, WebSocket: "readonly" },
    },
  },
  {
    rules: {
      eqeqeq: "error",
      "no-implicit-globals": "error",
      "no-shadow": "error",
      "prefer-const": "error",
    },
  },
  // The public suffix library is copied in from its npm package as published.
  { ignores: ["build*/", "node_modules/", "extension/webextension/tldts.min.js"] },
];
