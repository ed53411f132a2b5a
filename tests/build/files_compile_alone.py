#!/usr/bin/env python3
"""Compiles every source file of a unity build on its own, syntax only, with its target's flags.

The test build compiles sources in batches, where a file may lean on what an earlier file of its
batch included (a missing include, or a header's macros coming before another header); built file
by file, or in batches drawn otherwise, it would not compile. Each batch's command is read from the
build's compile_commands.json and each file the batch includes is compiled alone with it.

Usage: files_compile_alone.py BUILD_DIR JOBS [FOLDER...]
Only the files inside the FOLDERs, when some are given.
"""

import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Flags that name the batch's output or dependency file, each followed by its value.
WITH_VALUE = {"-o", "-c", "-MT", "-MF", "-MQ"}
ALONE = {"-MD", "-MMD"}
INCLUDE = re.compile(r'^#include "([^"]+)"$', re.MULTILINE)


def file_commands(build_dir, folders):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as listing:
        entries = json.load(listing)
    commands = []
    for entry in entries:
        batch = entry["file"]
        if "/Unity/unity_" not in batch:
            continue  # built on its own already
        arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        flags = []
        skip = False
        for argument in arguments:
            if skip:
                skip = False
            elif argument in WITH_VALUE:
                skip = True
            elif argument not in ALONE:
                flags.append(argument)
        with open(batch, encoding="utf-8") as text:
            members = INCLUDE.findall(text.read())
        # The first file of a batch is compiled as it would be alone: nothing comes before it.
        for member in members[1:]:
            if folders and not any(member.startswith(folder.rstrip("/") + "/") for folder in folders):
                continue
            commands.append((member, entry["directory"], flags + ["-fsyntax-only", member]))
    return commands


def compile_alone(command):
    source, directory, arguments = command
    run = subprocess.run(arguments, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return source, run.returncode, run.stdout


def main():
    build_dir, jobs, folders = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    commands = file_commands(build_dir, folders)
    if not commands:
        print("files_compile_alone: no unity batches in " + build_dir + "; nothing was checked")
        return 1
    failed = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, output in pool.map(compile_alone, commands):
            if code != 0:
                failed.append(source)
                print("--- " + source + " does not compile on its own:")
                print("\n".join(output.splitlines()[:40]), flush=True)
    print("files_compile_alone: %d files compiled alone, %d of them failed" % (len(commands), len(failed)))
    for source in failed:
        print("  " + source)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
