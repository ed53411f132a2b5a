"""Cloud account: device sign-in on the Account page against the fake cloud service, and the
saved sign-in still in force after the program restarts."""
import json
import os
import re
import subprocess

from harness import check, wait_until

EMAIL = "player@vask.test"
service = {}


def prepare(ctx):
    process = subprocess.Popen([os.path.join(ctx.tools, "fake_cloud_service"), "--pending", "1", "--email", EMAIL],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    service["process"] = process
    # Later cloud cases give the running service their stored copies through it.
    ctx.cloud_service = process
    origin, ca_file = process.stdout.readline().split()
    service["origin"] = origin
    os.makedirs(ctx.data, exist_ok=True)
    with open(os.path.join(ctx.data, "cloud.json"), "w") as file:
        json.dump({"endpoint": origin}, file, indent=2)
    ctx.trust(ca_file)


def text_of(test_id):
    return f'document.querySelector("[data-testid={test_id}]")?.textContent'


def run(ctx, driver):
    driver.close_release_notes()
    check(driver.goto_page("account"), "the Account page opens")
    ready = driver.wait_for('document.querySelector("[data-testid=signin-card] button.play-btn:not([disabled])") !== null')
    check(ready, "the sign-in button is offered once the status has arrived")
    check(driver.wait_for(f'{text_of("cloud-pill")} === "Local mode"'), "signed out: the pill says Local mode")

    check(driver.click("[data-testid=signin-card] button.play-btn"), "Continue with email is clicked")
    code = driver.wait_for(f'{text_of("user-code")}')
    check(isinstance(code, str) and re.fullmatch(r"Request: [A-Z0-9-]{16}", code) is not None,
          f"the user code is shown ({code})")
    links = wait_until(ctx.opened_links, 5)
    check(links == [service["origin"] + "/account"], f"the service's account page opens in the browser ({links})")

    # The service answers the first poll "pending" and the second with the token: about six seconds.
    email = driver.wait_for(f'{text_of("account-email")} === {json.dumps(EMAIL)} && {text_of("account-email")}', 15000)
    check(email == EMAIL, f"signed in: the account is shown ({email})")
    check(driver.wait_for(f'{text_of("cloud-pill")} === "Connected"'), "signed in: the pill says Connected")
    sealed_path = os.path.join(ctx.data, "cloud-session.bin")
    with open(sealed_path, "rb") as file:
        sealed = file.read()
    check(EMAIL.encode() not in sealed and b"token" not in sealed, "the saved sign-in is not readable in clear")

    if not driver.restart(ctx):
        return
    check(driver.goto_page("account"), "the Account page opens after the restart")
    email = driver.wait_for(f'{text_of("account-email")} === {json.dumps(EMAIL)} && {text_of("account-email")}', 10000)
    check(email == EMAIL, f"still signed in after the restart ({email})")
    check(driver.wait_for(f'{text_of("cloud-pill")} === "Connected"'), "after the restart: the pill says Connected")


def cleanup(ctx):
    process = service.get("process")
    if process is None:
        return
    process.stdin.close()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
