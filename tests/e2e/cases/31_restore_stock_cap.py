"""Restoring stock Roblox from the Mods page puts the client's own frame-rate value back exactly,
also when it was the client's "no cap" of -1, which is no cap the program could set itself."""

from harness import (ELEMENT, check, client_settings_path, client_settings_with, read_text, wait_until,
                     write_client_settings)


def click_button(driver, text):
    """Clicks the button that reads `text` as a user would; True when clicked."""
    if not driver.wait_for(f'[...document.querySelectorAll("button")].some(b => b.textContent.includes("{text}"))'):
        return False
    element = driver.s("POST", "/element", {"using": "xpath", "value": f'//button[contains(., "{text}")]'})
    if not isinstance(element, dict) or ELEMENT not in element:
        return False
    reply = driver.s("POST", f"/element/{element[ELEMENT]}/click", {})
    return not (isinstance(reply, dict) and "error" in reply)


def run(ctx, driver):
    write_client_settings(ctx, -1)

    check(driver.invoke("perf_fps", {"cap": 60}) == {"ok": None}, "a cap of 60 is set")
    check(read_text(client_settings_path(ctx)) == client_settings_with(60),
          "the cap reaches the client's settings file")

    check(driver.goto_page("mods"), "the Mods page opens")
    check(click_button(driver, "Restore stock Roblox"), "Restore stock Roblox is clicked")
    check(click_button(driver, "Click again to confirm"), "the restore is confirmed")
    check(wait_until(lambda: read_text(client_settings_path(ctx)) == client_settings_with(-1), 10),
          f"the client's own -1 is back ({read_text(client_settings_path(ctx))!r})")
    perf = driver.invoke("perf_get").get("ok", {}).get("perf", {})
    check(perf.get("fpsCap") is None and perf.get("fpsOriginal") is None and perf.get("fpsOriginalText") is None,
          f"no cap is remembered any more ({perf})")
    driver.goto_page("home")
