/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { firstFrame } from "./build-tools/firstFrame.ts";

// The game platform's web domain is a build setting shared with the native side; the CMake build
// passes its cache value in this variable.
const gameWebDomain = process.env.VASK_GAME_WEB_DOMAIN || "roblox.com";

// The build output is embedded into the executable (compressed, served from memory under the
// program's own origin), so it must be self-contained: absolute asset paths, no public folder
// copies the page does not use.
export default defineConfig({
  plugins: [react(), tailwindcss(), firstFrame()],
  base: "/",
  define: {
    __VASK_GAME_WEB_DOMAIN__: JSON.stringify(gameWebDomain),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    environment: "node",
  },
});
