"""Cloud upload: saving this PC's setup from the Account page, signed in by the sign-in case
before, and the stored copy's version shown going up with each save."""
import json

from harness import check

SUMMARY = 'document.querySelector("[data-testid=remote-summary]")?.textContent'
UPLOAD = "[data-testid=cloud-copy] button:not([aria-label])"
CONFIRM = "[data-testid=cloud-question] button"


def save_to_cloud(driver, version):
    check(driver.click(UPLOAD), f"Save this PC to cloud is clicked (for version {version})")
    check(driver.click(CONFIRM), "the save is confirmed")
    shown = driver.wait_for(f'{SUMMARY}?.endsWith({json.dumps(f"version {version}")}) && {SUMMARY}', 15000)
    check(isinstance(shown, str) and shown.startswith("Saved "), f"the cloud copy shows version {version} ({shown})")


def run(ctx, driver):
    check(driver.goto_page("account"), "the Account page opens")
    empty = driver.wait_for(f'{SUMMARY} === "Save your setup from this PC to get started."', 10000)
    check(empty, "signed in without a cloud copy yet")
    ready = driver.wait_for(f'document.querySelector({json.dumps(UPLOAD + ":not([disabled])")}) !== null', 10000)
    check(ready, "the save is offered")
    save_to_cloud(driver, 1)
    save_to_cloud(driver, 2)
    ctx.screenshot("account-cloud-copy.png")
