"""Client tuning: a flag preset reaches the fake client's flag file, and a launch writes the
frame-rate cap back into the client's settings file after the client changed it."""
import json
import os
import signal

from harness import (check, client_settings_path, client_settings_with, read_text, wait_until,
                     write_client_settings)

MAX_FLAGS = {
    "DFFlagTextureQualityOverrideEnabled": "true",
    "DFIntDebugFRMQualityLevelOverride": "21",
    "DFIntTextureQualityOverride": "3",
    "FIntDebugForceMSAASamples": "4",
}


def prepare(ctx):
    write_client_settings(ctx, 60)


def run(ctx, driver):
    flag_file = os.path.join(ctx.client_folder, "ClientSettings", "ClientAppSettings.json")

    # The Performance page sends its preset buttons' choice as `perf_preset` with the preset's
    # name. (The page shows its buttons once its snapshot command exists; the call is the same.)
    driver.close_release_notes()
    check(driver.goto_page("performance"), "the Performance page opens")
    reply = driver.invoke("perf_preset", {"name": "max"})
    check(reply == {"ok": None}, f"the max preset is applied ({reply})")
    text = read_text(flag_file)
    check(text is not None and json.loads(text) == MAX_FLAGS and not text.endswith("\n"),
          f"the preset reaches the client's flag file ({text!r})")

    reply = driver.invoke("perf_fps", {"cap": 144})
    check(reply == {"ok": None}, f"a cap of 144 is set ({reply})")
    check(read_text(client_settings_path(ctx)) == client_settings_with(144),
          "the cap reaches the client's settings file")

    # The client puts its own value back; the next launch writes the cap again.
    write_client_settings(ctx, 60)
    before = set(ctx.client_processes())
    reply = driver.invoke("launch", {"target": "1818"})
    check(reply == {"ok": None}, f"the game is launched ({reply})")
    started = wait_until(lambda: set(ctx.client_processes()) - before, 10)
    check(bool(started), f"the fake client started ({started})")
    for pid in started or ():
        os.kill(pid, signal.SIGTERM)
    check(read_text(client_settings_path(ctx)) == client_settings_with(144),
          "the launch wrote the cap into the settings file")
    check(read_text(flag_file) == text, "the launch kept the flag file")

    # Clearing puts the client's own files back.
    check(driver.invoke("perf_fps", {"cap": None}) == {"ok": None}, "the cap is restored")
    check(read_text(client_settings_path(ctx)) == client_settings_with(60), "the client's own cap is back")
    check(driver.invoke("perf_preset", {"name": "none"}) == {"ok": None}, "the preset is cleared")
    check(not os.path.exists(os.path.dirname(flag_file)), "the flag file and its folder are gone")
    wait_until(lambda: not (set(ctx.client_processes()) - before), 10)
    check(driver.goto_page("home"), "back on the home page")
