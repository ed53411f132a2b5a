import { Suspense } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { expect, test } from "vitest";
import { deferred } from "./deferred";

function Page({ name }: { name: string }) {
  return <p>page {name}</p>;
}

function counted() {
  const loads = { count: 0 };
  const page = deferred(() => {
    loads.count += 1;
    return Promise.resolve(Page);
  });
  const draw = () =>
    renderToStaticMarkup(
      <Suspense fallback={<i>waiting</i>}>
        <page.Component name="mods" />
      </Suspense>,
    );
  return { loads, page, draw };
}

test("once preloaded, the page draws at once, and its chunk is fetched only once", async () => {
  const { loads, page, draw } = counted();
  await Promise.all([page.preload(), page.preload()]);
  expect(draw()).toBe("<p>page mods</p>");
  expect(draw()).toBe("<p>page mods</p>");
  expect(loads.count).toBe(1);
});

test("drawn before its chunk has come, the page waits for it, and that load is the preload's", async () => {
  const { loads, page, draw } = counted();
  expect(draw()).toBe("<i>waiting</i>");
  await page.preload();
  expect(draw()).toBe("<p>page mods</p>");
  expect(loads.count).toBe(1);
});
