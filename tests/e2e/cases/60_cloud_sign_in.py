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
    # Two "pending" answers: the sign-in stays pending for six seconds at least, time enough to
    # look at the pending box.
    process = subprocess.Popen([os.path.join(ctx.tools, "fake_cloud_service"), "--pending", "2", "--email", EMAIL],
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


def failing_opener(ctx):
    """Makes the run's stand-in for xdg-open answer as it does where it finds no browser (exit
    status 3), after recording the link; returns what puts it back."""
    opener = os.path.join(ctx.root, "bin", "xdg-open")
    with open(opener) as file:
        original = file.read()
    with open(opener, "w") as file:
        file.write(original + "exit 3\n")

    def put_back():
        with open(opener, "w") as file:
            file.write(original)
    return put_back


def run(ctx, driver):
    driver.close_release_notes()
    check(driver.goto_page("account"), "the Account page opens")
    ready = driver.wait_for('document.querySelector("[data-testid=signin-card] button.play-btn:not([disabled])") !== null')
    check(ready, "the sign-in button is offered once the status has arrived")
    check(driver.wait_for(f'{text_of("cloud-pill")} === "Local mode"'), "signed out: the pill says Local mode")

    # No browser comes up: the page hears it from the shell, says so and shows the address to copy.
    put_back = failing_opener(ctx)
    try:
        check(driver.click("[data-testid=signin-card] button.play-btn"), "Continue with email is clicked")
        code = driver.wait_for(f'{text_of("user-code")}')
        check(isinstance(code, str) and re.fullmatch(r"Request: [A-Z0-9-]{16}", code) is not None,
              f"the user code is shown ({code})")
        links = wait_until(ctx.opened_links, 5)
        check(links == [service["origin"] + "/account"], f"the service's account page is handed to xdg-open ({links})")
        said = driver.wait_for(text_of("signin-open-failure"))
        check(said == "Your browser didn't open. No browser was found to open the address. "
                      "Copy the address above into a browser to sign in.", f"the page says the browser didn't open ({said})")
        address = driver.sync(f"return {text_of('signin-address')};")
        check(address == service["origin"] + "/account", f"the pending box shows the address ({address})")
    finally:
        put_back()

    # The service answers the first two polls "pending" and the third with the token: about nine seconds.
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
