import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callsOf, letFirstFramePaint, mainViewTakenOver, openPage, pausePageClock, useServerAndBrowser } from "./harness.mjs";
import { cards, mainReplies } from "./fixtures.mjs";
import { waitForCalls } from "./wait.mjs";

const shared = useServerAndBrowser();

async function main(replies, address = "/index.html") {
  const opened = await openPage(shared.browser.browser, shared.server.origin, address, { replies: mainReplies(replies) });
  return opened;
}

// The page loaded again under a paused fake clock, so its timers move only when the test says so.
// The animation library uses the browser's own animations only where Element.animate exists; those
// run on the real clock, so without it the fades also run on frames of the fake one.
async function mainOnPausedClock(replies) {
  const opened = await main(replies);
  await opened.page.addInitScript(() => delete Element.prototype.animate);
  await pausePageClock(opened.page);
  await opened.page.reload();
  await letFirstFramePaint(opened.page);
  await mainViewTakenOver(opened.page);
  return opened;
}

const toast = (page) => page.locator("[data-toast]");

describe("launch and toasts", () => {
  test("a failed launch shows its message unchanged in the error style", async () => {
    const message = "Roblox isn't installed. <b>Install it</b> from roblox.com first.";
    const { page, close } = await main({ launch: { fail: message } });
    await page.getByText("Roblox ready").waitFor();
    await page.getByRole("button", { name: "Open Roblox" }).click();
    await toast(page).getByText(message, { exact: true }).waitFor();
    assert.equal(await toast(page).getAttribute("data-bad"), "true");
    assert.equal(await page.getByRole("alert").getByText(message, { exact: true }).count(), 1, "a failure is an alert");
    assert.equal(await toast(page).locator("b").count(), 0);
    await close();
  });

  test("a second toast replaces the first and stays four seconds from its own start", async () => {
    // Counted on the page's paused clock: a busy machine can neither shorten nor stretch the four seconds.
    const { page, close } = await mainOnPausedClock();
    await page.getByText("Roblox ready").waitFor();
    await page.getByRole("button", { name: "Open Roblox" }).click();
    await toast(page).getByText("Launching Roblox…", { exact: true }).waitFor();
    await page.clock.runFor(3000);
    const input = page.getByPlaceholder("Search experiences, or paste a link or place ID…");
    await input.fill("123");
    await input.press("Enter");
    await toast(page).getByText("Launching Roblox and joining…", { exact: true }).waitFor();
    assert.equal(await toast(page).count(), 1);

    // The first toast's four seconds are over, the second's are not.
    await page.clock.runFor(3500);
    assert.equal(await toast(page).count(), 1, "still shown 3.5 s after the second toast");
    await toast(page).getByText("Launching Roblox and joining…", { exact: true }).waitFor();
    // At 4 s it goes, with a 0.2 s fade run on frames of the page's clock.
    await page.clock.runFor(500);
    for (let step = 0; step < 12 && (await toast(page).count()) > 0; step += 1) {
      await page.clock.runFor(50);
      await page.waitForTimeout(20);
    }
    assert.equal(await toast(page).count(), 0, "gone 4 s after the second toast");
    await close();
  });
});

describe("search palette", () => {
  const placeholder = "Search experiences, or paste a link or place ID…";

  test("a single character searches nothing; quick typing sends one search for the final text", async () => {
    const { page, close } = await main();
    const input = page.getByPlaceholder(placeholder);
    await input.pressSequentially("a");
    await page.waitForTimeout(400);
    assert.equal(await page.getByRole("listbox").count(), 0);
    // "ab" and then "abc" in one task: the second change comes before the first search is due.
    await input.evaluate((node) => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      for (const text of ["ab", "abc"]) {
        setValue.call(node, text);
        node.dispatchEvent(new Event("input", { bubbles: true }));
      }
    });
    await page.getByRole("option", { name: /Game 1/ }).waitFor();
    assert.deepEqual((await callsOf(page, "search")).map((call) => call.args), [{ query: "abc" }]);

    const options = page.getByRole("option");
    assert.equal(await options.count(), 8);
    assert.match(await options.nth(0).innerText(), /1\.2K playing/);
    assert.doesNotMatch(await options.nth(0).innerText(), /liked/, "a rating of 0 is not shown");
    assert.match(await options.nth(1).innerText(), /2\.5K playing · 81% liked/);

    // Each entry's text: its picture's placeholder letter (these games have no picture), then its name.
    await input.press("ArrowUp");
    assert.match(await page.locator('[role=option][aria-selected="true"]').innerText(), /^G\nGame 8\n/);
    await input.press("ArrowDown");
    assert.match(await page.locator('[role=option][aria-selected="true"]').innerText(), /^G\nGame 1\n/);
    await input.press("ArrowDown");
    await input.press("Enter");
    assert.deepEqual((await callsOf(page, "launch")).map((call) => call.args), [{ target: String(cards[1].placeId) }]);
    assert.equal(await input.inputValue(), "");
    await page.getByRole("listbox").waitFor({ state: "detached" });
    await close();
  });

  test("the pointer selects an entry and a press launches it at once", async () => {
    const { page, close } = await main();
    const input = page.getByPlaceholder(placeholder);
    await input.fill("obby");
    const third = page.getByRole("option", { name: /Game 3/ });
    await third.hover();
    assert.equal(await third.getAttribute("aria-selected"), "true");
    assert.match(await third.innerText(), /Enter$/);
    await page.getByRole("option", { name: /Game 5/ }).dispatchEvent("mousedown", { button: 0 });
    assert.deepEqual((await callsOf(page, "launch")).map((call) => call.args), [{ target: String(cards[4].placeId) }]);
    assert.equal(await input.inputValue(), "");
    assert.equal(await input.evaluate((node) => node === document.activeElement), false);
    await close();
  });

  test("a place ID is joined directly with the text as typed", async () => {
    const { page, close } = await main();
    const input = page.getByPlaceholder(placeholder);
    await input.fill(" 123 ");
    await page.getByRole("option", { name: "Join place 123" }).waitFor();
    await page.waitForTimeout(400);
    assert.equal((await callsOf(page, "search")).length, 0);
    await input.press("Enter");
    assert.deepEqual((await callsOf(page, "launch")).map((call) => call.args), [{ target: " 123 " }]);
    await toast(page).getByText("Launching Roblox and joining…", { exact: true }).waitFor();
    await close();
  });

  test("a game link offers to join this link; a reply for an older text is dropped", async () => {
    const { page, close } = await main({ search: { hold: true } });
    const input = page.getByPlaceholder(placeholder);
    await input.fill("tycoon");
    await waitForCalls(page, "search");
    await input.fill("https://www.roblox.com/games/920587237/x");
    await page.getByRole("option", { name: "Join this link" }).waitFor();
    await page.evaluate((reply) => window.__standIn.release("search", { reply }), cards);
    await page.waitForTimeout(200);
    assert.equal(await page.getByRole("option").count(), 1);
    await close();
  });

  test("Escape clears and closes the palette; Ctrl+K chooses what the field holds, so a pasted link replaces it", async () => {
    const { page, close } = await main();
    await page.getByText("Roblox ready").waitFor();
    const input = page.getByPlaceholder(placeholder);
    const focused = () => input.evaluate((node) => node === document.activeElement);
    await input.fill("adopt me");
    await page.getByRole("listbox").waitFor();
    await input.press("Escape");
    assert.equal(await input.inputValue(), "");
    assert.equal(await focused(), false);
    await page.getByRole("listbox").waitFor({ state: "detached" });

    // Text left behind when the field lost the focus some other way.
    await input.fill("adopt me");
    await input.evaluate((node) => node.blur());
    await page.keyboard.press("Control+K");
    assert.equal(await focused(), true);
    assert.deepEqual(await input.evaluate((node) => [node.selectionStart, node.selectionEnd]), [0, "adopt me".length]);
    const link = "https://www.roblox.com/games/920587237/Adopt-Me";
    await page.keyboard.insertText(link);
    assert.equal(await input.inputValue(), link);
    await page.getByRole("option", { name: "Join this link" }).waitFor();
    await input.press("Enter");
    assert.deepEqual((await callsOf(page, "launch")).map((call) => call.args), [{ target: link }]);
    await close();
  });

  test("a search that cannot reach the service says so instead of finding nothing", async () => {
    const message = "Roblox's search couldn't be reached. Check your connection and try again.";
    const { page, close } = await main({ search: { fail: message } });
    const input = page.getByPlaceholder(placeholder);
    await input.fill("adopt me");
    await page.getByRole("listbox").getByText(message, { exact: true }).waitFor();
    assert.equal(await page.getByText("No experiences found.").count(), 0);
    assert.equal(await page.getByText("Searching…").count(), 0);
    assert.equal(await page.locator("[data-toast]").count(), 0, "a quiet line, not a toast");
    // Another text asks again and waits for its own reply.
    await page.evaluate(() => window.__standIn.setReply("search", { hold: true }));
    await input.fill("adopt me 2");
    await page.getByRole("listbox").getByText("Searching…").waitFor();
    await close();
  });

  test("Ctrl+K focuses the field; no reply yet shows Searching…, an empty one No experiences found.", async () => {
    const { page, close } = await main({ search: { hold: true } });
    await page.getByText("Roblox ready").waitFor();
    await page.keyboard.press("Control+K");
    const input = page.getByPlaceholder(placeholder);
    assert.equal(await input.evaluate((node) => node === document.activeElement), true);
    await page.keyboard.type("zz");
    await page.getByText("Searching…").waitFor();
    await page.waitForTimeout(400);
    await page.evaluate(() => window.__standIn.release("search", { reply: [] }));
    await page.getByText("No experiences found.").waitFor();
    await input.press("Escape");
    await page.getByRole("listbox").waitFor({ state: "detached" });
    await close();
  });

  test("the list and every row are opaque: the page behind doesn't read through", async () => {
    const { page, close } = await mainOnPausedClock();
    const input = page.getByPlaceholder(placeholder);
    await input.fill("obby");
    await page.clock.runFor(300);
    await page.getByRole("option", { name: /Game 8/ }).waitFor();
    // The alpha of a computed colour, written as rgba(…, a), rgb(…) or a function with " / a".
    const alphas = await page.evaluate(() => {
      const alpha = (node) => {
        const colour = getComputedStyle(node).backgroundColor;
        const slash = colour.match(/\/\s*([\d.]+)(%?)\s*\)$/);
        if (slash) return Number(slash[1]) / (slash[2] ? 100 : 1);
        const parts = colour.slice(colour.indexOf("(") + 1, -1).split(",");
        return parts.length === 4 ? Number(parts[3]) : 1;
      };
      return {
        list: alpha(document.querySelector("[role=listbox]")),
        rows: Array.from(document.querySelectorAll("[role=option]"), (row) => [row.getAttribute("aria-selected"), alpha(row)]),
      };
    });
    assert.equal(alphas.list, 1);
    assert.equal(alphas.rows.length, 8);
    for (const [selected, alpha] of alphas.rows) assert.equal(alpha, 1, `a row with aria-selected ${selected}`);
    await close();
  });

  test("a result's picture that fails to load shows the game's letter, as a game card's does", async () => {
    // The test server answers a picture it does not have with the page document, which is no picture.
    const withPictures = [
      { ...cards[0], name: "Obby", icon: "https://tr.rbxcdn.com/obby/150/150/Image/Png" },
      { ...cards[1], name: "", icon: "https://tr.rbxcdn.com/none/150/150/Image/Png" },
    ];
    const { page, problems, close } = await main({ search: { reply: withPictures } });
    await page.getByPlaceholder(placeholder).fill("obby");
    const options = page.getByRole("option");
    await options.first().waitFor();
    await page.waitForFunction(() => document.querySelectorAll("[role=option] img").length === 0);
    assert.deepEqual(await options.evaluateAll((entries) => entries.map((entry) => entry.innerText.split("\n")[0])), ["O", "?"]);
    assert.deepEqual(problems.filter((problem) => !problem.includes("Failed to load resource")), []);
    await close();
  });
});
