"""The built-in cursor shapes on the Mods page: their previews drawn by the program."""
from harness import check

SHAPES = ["dot", "ring", "cross", "diamond", "chevron", "tiny", "square"]


def open_page(driver, name):
    selector = f'aside button[data-page="{name}"]'
    driver.wait_for(f"document.querySelector('{selector}') !== null", 10000)
    driver.sync(f"document.querySelector('{selector}')?.click(); return true;")
    return driver.wait_for(f"document.querySelector('[data-current-page]')?.getAttribute('data-current-page') === '{name}'")


def run(ctx, driver):
    check(open_page(driver, "mods"), "the Mods page opens")
    # The release notes may still stand over the page on a first start.
    driver.sync("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.includes('go'))?.click(); return true;")
    loaded = driver.wait_for("""(() => {
  const images = [...document.querySelectorAll("button[data-cursor] img")];
  return images.length === 7 && images.every((image) => image.complete && image.naturalWidth === 64)
    && images.map((image) => image.closest("button").dataset.cursor);
})()""", 10000)
    check(loaded == SHAPES, f"the seven cursor previews show as 64 × 64 pictures, in order ({loaded})")
    ctx.screenshot("mods-cursor-shapes.png")
    check(open_page(driver, "home"), "back on the home page")
