import { renderToStaticMarkup } from "react-dom/server";
import { expect, test } from "vitest";
import { GameImage } from "./GameImage";

test.each([
  ["Adopt Me", "A"],
  ["", "?"],
  ["🐉 Dragons", "🐉"],
  ["<script>x</script>", "&lt;"],
])("without a picture, %j shows the letter %s", (name, letter) => {
  const html = renderToStaticMarkup(<GameImage src="" name={name} />);
  expect(html).not.toContain("<img");
  expect(html).toMatch(new RegExp(`>${letter}</span></div>$`));
});

test("a picture starts transparent, without alternative text, not draggable", () => {
  const html = renderToStaticMarkup(<GameImage src="https://example.test/icon.png" name="Game" />);
  expect(html).toContain('src="/picture?address=https%3A%2F%2Fexample.test%2Ficon.png"');
  expect(html).toContain('alt=""');
  expect(html).toContain('draggable="false"');
  expect(html).toContain("opacity-0");
  expect(html).not.toContain(">G<");
});

test("a picture given the size it is shown at is asked for no larger", () => {
  const html = renderToStaticMarkup(<GameImage src="https://example.test/icon.png" name="Game" shown={40} />);
  expect(html).toContain('src="/picture?address=https%3A%2F%2Fexample.test%2Ficon.png&amp;size=48"');
});
