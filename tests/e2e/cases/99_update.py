"""Self-update from a fake feed: a tampered package is refused and never runs; a good one starts
as the installer (passive, from a private folder) and the program ends with it.

A successful install ends the program, so this case runs on a start of its own."""
import base64
import json
import os
import shutil
import subprocess

from harness import check, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "update", "fixtures")
SECTION = "[data-testid=update-section]"
MESSAGE = f"document.querySelector('{SECTION} [data-testid=update-message]')?.textContent ?? ''"

ENDS_PROGRAM = True

state = {}


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as file:
        return file.read()


def offer(package):
    """The feed offers 0.3.0 with the good signature over the stand-in installer, served as `package`."""
    feed = {
        "version": "0.3.0",
        "notes": "Signed test release.",
        "pub_date": "2025-01-31T12:00:00Z",
        "platforms": {"linux-x86_64": {
            "url": f"{state['origin']}/packages/{package}",
            "signature": base64.b64encode(fixture("prehashed-0.3.0.minisig")).decode(),
        }},
    }
    with open(os.path.join(state["folder"], "latest.json"), "w") as file:
        json.dump(feed, file)


def prepare(ctx):
    folder = os.path.join(ctx.root, "update-service")
    os.makedirs(os.path.join(folder, "packages"))
    shutil.copy(os.path.join(FIXTURES, "installer.sh"), os.path.join(folder, "packages", "installer.sh"))
    shutil.copy(os.path.join(FIXTURES, "installer-flipped.sh"), os.path.join(folder, "packages", "tampered.sh"))
    service = subprocess.Popen([os.path.join(ctx.tools, "fake_update_service"), folder],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ctx.on_cleanup(lambda: (service.stdin.close(), service.wait(10)))
    origin, certificate = service.stdout.readline().split()
    state.update(folder=folder, origin=origin, record=os.path.join(ctx.root, "installer-record"))
    ctx.env["VASK_TEST_UPDATE_ORIGIN"] = origin
    ctx.env["VASK_TEST_UPDATE_CA_FILE"] = certificate
    ctx.env["VASK_TEST_UPDATER_PUBKEY"] = fixture("test.pub.base64").decode().strip()
    ctx.env["VASK_TEST_INSTALLER_RECORD"] = state["record"]
    offer("tampered.sh")


def check_then_install(driver):
    driver.click(f"{SECTION} > div > button")
    driver.wait_for(f"({MESSAGE}).includes('is available')", 15000)
    check(driver.sync(f"return {MESSAGE}") == "Vask 0.3.0 is available.", "the settings page offers 0.3.0")
    driver.click(f"{SECTION} button.play-btn")


def run(ctx, driver):
    driver.close_release_notes()
    check(driver.goto_page("settings"), "the Settings page opens")

    check_then_install(driver)
    text = driver.wait_for(f"({MESSAGE}).startsWith('Update couldn')", 30000)
    check(text is True, "the tampered package is refused")
    shown = driver.sync(f"return {MESSAGE}")
    check(shown == "Update couldn't be installed: The update signature does not match the downloaded package.",
          f"the refusal says why ({shown})")
    check(not os.path.exists(state["record"]), "the tampered package never ran")
    check(len(ctx.processes()) == 1, "the program goes on after the refusal")

    offer("installer.sh")
    check_then_install(driver)
    ran = wait_until(lambda: os.path.exists(state["record"]), 30)
    check(ran, "the verified installer ran")
    if ran:
        with open(state["record"]) as file:
            program, argument, folder = file.read().splitlines()[:3]
        ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        check(argument == "--passive", f"the installer was started in passive mode ({argument})")
        check(os.path.dirname(program) == folder and os.stat(folder).st_mode & 0o777 == 0o700,
              f"the installer ran from a private folder of its own ({program})")
        with open(program, "rb") as file:
            check(file.read() == fixture("installer.sh"), "exactly the verified bytes ran")
    check(wait_until(lambda: not ctx.processes(), 40, 0.2), "the program ended after starting the installer")
