// Waiting for what the page sends through the stand-in bridge.
import { callsOf } from "./harness.mjs";

/** Resolves to the calls of `command` once there are at least `count`; fails after `timeout` ms. */
export async function waitForCalls(page, command, count = 1, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    const calls = await callsOf(page, command);
    if (calls.length >= count) return calls;
    if (Date.now() > end) throw new Error(`expected ${count} ${command} call(s), saw ${calls.length}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/** Whether a shown toast is in the error style; fails unless it sits in the live region of its kind. */
async function toastTone(toast) {
  const bad = (await toast.getAttribute("data-bad")) === "true";
  const region = await toast.evaluate((node) => node.parentElement.closest("[role]")?.getAttribute("role"));
  if (region !== (bad ? "alert" : "status")) throw new Error(`a ${bad ? "failure" : "message"} toast sits in a "${region}" region`);
  return bad;
}

/** The toast text once one shows, with whether it is in the error style. */
export async function toastOf(page) {
  const toast = page.locator("[data-toast]");
  await toast.waitFor();
  return { text: await toast.textContent(), bad: await toastTone(toast) };
}

/** Waits until the toast shows `text`, then returns whether it is in the error style. */
export async function expectToast(page, text, timeout = 5000) {
  const toast = page.locator("[data-toast]").filter({ hasText: text });
  try {
    await toast.waitFor({ timeout });
  } catch {
    const shown = await page.locator("[data-toast]").textContent().catch(() => "(none)");
    throw new Error(`expected toast ${JSON.stringify(text)}, saw ${JSON.stringify(shown)}`);
  }
  const exact = await toast.textContent();
  if (exact !== text) throw new Error(`expected toast ${JSON.stringify(text)}, saw ${JSON.stringify(exact)}`);
  return toastTone(toast);
}

/** The form fields of the page that have no accessible name (no label text, aria-label or aria-labelledby). */
export async function unnamedFields(page) {
  return page.locator("input, textarea, select").evaluateAll((fields) =>
    fields
      .filter((field) => {
        const labelText = Array.from(field.labels ?? []).some((label) => label.textContent.trim() !== "");
        return !(field.getAttribute("aria-label") || field.getAttribute("aria-labelledby") || labelText);
      })
      .map((field) => field.outerHTML.slice(0, 120)),
  );
}

/** Waits until `read()` resolves to a value deeply equal to `expected`; fails with the last value. */
export async function eventually(read, expected, message, timeout = 5000) {
  const { isDeepStrictEqual } = await import("node:util");
  const end = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (isDeepStrictEqual(value, expected)) return;
    if (Date.now() > end) throw new Error(`${message}: expected ${JSON.stringify(expected)}, saw ${JSON.stringify(value)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
