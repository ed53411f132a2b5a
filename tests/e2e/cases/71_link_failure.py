"""A game link from the browser whose start fails tells the player why, with the words the window
uses: in the desktop's notifications (a stand-in notification service on a private session bus),
or, where no notification service runs, in the main window (the running one, or one it opens)."""
import json
import os
import shutil
import subprocess

from harness import check, wait_until

LINK = "roblox-player:1+launchmode:play+gameinfo:e2e+launchtime:1700000000000"
# A client that is a Windows program, started where no Wine is installed: its start fails.
VERSION = "version-e2e-windows"
TOAST = "document.querySelector('[data-toast]')"
# Where a window opened (or brought forward) for the message keeps it until the player dismisses it.
NOTICE = "document.querySelector('[data-testid=link-failure-message]')"


def _windows_client(ctx):
    return os.path.join(ctx.local, "Roblox", "Versions", VERSION)


def link_path(ctx):
    # No folder on the link's process's PATH holds a wine; it finds the client the running window finds.
    return os.path.join(ctx.root, "bin")


def run_link_on_private_bus(ctx, with_service):
    """Opens the link as the desktop's handler does (vask --uri), on a session bus of its own with
    or without the stand-in notification service; gives the link's exit code and the notices."""
    service = os.path.join(ctx.tools, "fake_notification_service")
    script = ('if [ "$1" = yes ]; then "$2" > "$5" & service=$!; until grep -q ready "$5"; do sleep 0.05; done; fi; '
              'PATH="$6" "$3" --uri "$4"; code=$?; [ "$1" = yes ] && kill "$service"; exit $code')
    notices_file = os.path.join(ctx.root, "notices.txt")
    open(notices_file, "w").close()
    result = subprocess.run([shutil.which("dbus-run-session"), f"--dbus-daemon={shutil.which('dbus-daemon')}", "--",
                             "/bin/sh", "-c", script, "sh", "yes" if with_service else "no", service, ctx.vask, LINK,
                             notices_file, link_path(ctx)],
                            env=ctx.env, capture_output=True, text=True, timeout=60)
    with open(notices_file) as file:
        notices = [json.loads(line) for line in file if line.startswith("{")]
    return result.returncode, notices


def run(ctx, driver):
    if not check(shutil.which("dbus-run-session") and shutil.which("dbus-daemon"), "dbus-run-session is installed"):
        return
    if shutil.which("wine", path=ctx.env["PATH"]):
        print("     (Wine is installed here: the running window would start the client; not run)")
        return
    driver.close_release_notes()
    os.makedirs(_windows_client(ctx))
    with open(os.path.join(_windows_client(ctx), "RobloxPlayerBeta.exe"), "wb") as file:
        file.write(b"MZ" + b"\0" * 62)
    # The window's own words for this start, as the Home page's play button gets them.
    words = driver.invoke("launch", {"target": LINK}).get("error", "")
    check(words.startswith("Couldn't start Roblox: Wine was not found"), f"the window's launch fails ({words})")

    code, notices = run_link_on_private_bus(ctx, with_service=True)
    check(code == 0, f"the link's process ends with 0 ({code})")
    check(len(notices) == 1, f"the desktop was given one notice ({notices})")
    if notices:
        notice = notices[0]
        check(notice["body"] == words, f"the notice has the window's words ({notice['body']})")
        check(notice["appName"] == "Vask" and notice["desktopEntry"] == "app.vask.launcher",
              f"the notice comes from Vask ({notice})")
    check(driver.sync(f"return {TOAST} === null && {NOTICE} === null"),
          "the running window shows nothing when the desktop told it")

    # No notification service on the bus: the running window comes forward with the words.
    code, notices = run_link_on_private_bus(ctx, with_service=False)
    check(code == 0 and notices == [], f"the link's process hands over and ends with 0 ({code})")
    check(driver.wait_for(f"{NOTICE}?.textContent === {json.dumps(words)}", 10000),
          "the running window shows the window's words")
    check(driver.sync("return document.querySelector('[data-testid=link-failure]')?.getAttribute('role')") == "alert",
          "as a failure")
    ctx.screenshot("link-failed-in-window.png")
    check(driver.click("[data-testid=link-failure] button[aria-label=Dismiss]")
          and driver.wait_for(f"{NOTICE} === null"), "the player dismisses it")

    # With no copy running, the link's process opens the window itself with what to show: the
    # same start the program makes from it (a window whose page listens only once it has loaded).
    ctx.args = ["--automation", "--launch-failed", words]
    try:
        restarted = driver.restart(ctx)
        check(restarted, "the window opens with what to show")
        if restarted:
            driver.close_release_notes()
            check(driver.wait_for(f"{NOTICE}?.textContent === {json.dumps(words)}", 10000),
                  "the window it opens shows the window's words")
    finally:
        ctx.args = ["--automation"]
        shutil.rmtree(_windows_client(ctx), ignore_errors=True)
        driver.restart(ctx)


def cleanup(ctx):
    shutil.rmtree(_windows_client(ctx), ignore_errors=True)
