import { fileURLToPath } from "node:url";
import { createServer, type Plugin } from "vite";

const ROOT = '<div id="root"></div>';

/**
 * Puts the main view's first frame into the built page: the build renders the same components the
 * script draws, as they stand before any reply, so the window can paint them as soon as the page
 * and its style sheet are in. Each other page of the sidebar comes beside it, shown by a press on
 * the frame before the script has come.
 */
export function firstFrame(): Plugin {
  return {
    name: "vask-first-frame",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      async handler(html) {
        if (!html.includes(ROOT)) throw new Error(`index.html has no empty ${ROOT} to fill`);
        const server = await createServer({
          // The project's own configuration (its defines, React's transform); this plugin applies
          // to builds only, so the server does not run it again.
          root: fileURLToPath(new URL("..", import.meta.url)),
          mode: "production",
          logLevel: "warn",
          appType: "custom",
          server: { middlewareMode: true, hmr: false, ws: false },
        });
        try {
          const module = await server.ssrLoadModule("/src/firstFrame.tsx");
          const { home, ...others } = (await module.firstFrames()) as Record<string, string>;
          // The other pages wait as text, which costs the page's load next to nothing (as markup,
          // even in templates, their elements were built before the first frame could show).
          const pages = JSON.stringify(others).replace(/</g, "\\u003c");
          return html.replace(ROOT, `<div id="root">${home}</div><script type="application/json" data-first-frames>${pages}</script>`);
        } finally {
          await server.close();
        }
      },
    },
  };
}
