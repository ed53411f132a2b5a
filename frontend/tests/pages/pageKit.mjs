// Shared set-up of the Home, Settings and Account page tests: one server and one browser per file,
// the main window opened on a chosen page, screenshots into the artifacts folder.
import path from "node:path";
import { ARTIFACTS, callsOf, openPage, useServerAndBrowser } from "./harness.mjs";
import { mainReplies, status as statusFixtures } from "./fixtures.mjs";
import { profileFull, releaseInfo } from "./pageFixtures.mjs";

export function useBrowser() {
  const kit = useServerAndBrowser();

  /**
   * Opens the main window on `startPage` with the given replies over a quiet default set.
   * With `clock`, the page loads under a paused fake clock so timers move only when the test
   * says so. `reducedMotion` ("reduce") stands for the system's reduced-motion setting;
   * `watchCommits` as in `openPage`.
   */
  kit.open = async (startPage, replies = {}, { clock = false, reducedMotion, watchCommits = false } = {}) => {
    const all = mainReplies({
      get_settings: { reply: { accent: "#8B5CF6", favourites: [], handlerWanted: true, protocolBackup: {} } },
      profile: { reply: profileFull },
      status: { reply: statusFixtures.ready },
      initial_page: { reply: startPage },
      release_info: { reply: releaseInfo.seen },
      release_seen: { reply: null },
      cloud_cancel: { reply: null },
      ...replies,
    });
    const opened = await openPage(kit.browser.browser, kit.server.origin, "/index.html", {
      replies: all,
      reducedMotion,
      pausedClock: clock,
      watchCommits,
    });
    if (clock) {
      // The switch to the start page animates, and a page whose chunk is still on its way stands
      // hidden until it comes, so the paused clock moves a little until the page shows.
      const shown = opened.page.locator(`[data-current-page="${startPage}"]`);
      for (let step = 0; step < 100 && !(await shown.isVisible()); step += 1) {
        await opened.page.clock.runFor(50);
        await opened.page.waitForTimeout(20);
      }
    }
    await opened.page.locator(`[data-current-page="${startPage}"]`).waitFor();
    return opened;
  };
  return kit;
}

export { callsOf };

export async function screenshot(page, name) {
  await page.screenshot({ path: path.join(ARTIFACTS, `${name}.png`) });
}

/** Waits until `check` (run in the test) stops throwing, or fails with its last error. */
export async function eventually(check, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}
