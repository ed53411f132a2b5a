import { renderToString } from "react-dom/server";
import { Root } from "./Root";
import { ALL_PAGES, type PageId } from "./pages/pageIds";
import { loadPages } from "./pages/registry";

/**
 * The main view as it stands before any reply has come, on each page of its sidebar: Home is what
 * the window's first frame shows, the others what a press on that frame's sidebar shows before
 * the script has come.
 */
export async function firstFrames(): Promise<Record<PageId, string>> {
  await loadPages();
  return Object.fromEntries(ALL_PAGES.map(({ id }) => [id, renderToString(<Root initialPage={id} />)])) as Record<PageId, string>;
}
