#!/usr/bin/env python3
"""`make demo`: a BIOS update of a simulated platform inside real firmware.

Builds a package (updlaunch carrying updengine, the new BIOS image and
demo/platform.ini), boots QEMU with OVMF and simbios.efi, shows the firmware's
console live while the update runs, then reads the simulated BIOS's ROM and
report back from the disk and sums up what changed.

usage: demo.py [--build DIR] [--tools DIR] [--profile JSON] [--ini FILE] [--workdir DIR]
Exit status: 0 the update succeeded and the ROM is as expected, 1 it did
not, 2 the demo could not run (missing tools, images or emulator)."""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import demo_setup  # noqa: E402
import run_qemu  # noqa: E402

BOOT_SECONDS = 120
# Default attributes, cursor shown.
TERMINAL_RESET = b"\x1b[0m\x1b[?25h"

ACTIONS = {0: "do nothing", 1: "shut down", 2: "reboot"}
STATUSES = {0: "tool terminated", 1: "entire ROM flashed", 2: "part of the ROM flashed"}


class LiveConsole:
    """Serial bytes to standard output as they come. A terminal gets them
    raw and draws the firmware's screen (colours, cursor moves, the progress
    bar); anything else gets plain text a whole line at a time, since an
    escape sequence may be split between two chunks but never by a line end."""

    def __init__(self):
        self.out = sys.stdout.buffer
        self.tty = sys.stdout.isatty()
        self.pending = bytearray()

    def __call__(self, chunk):
        if self.tty:
            self.out.write(chunk)
        else:
            self.pending += chunk
            end = self.pending.rfind(b"\n") + 1
            self.out.write(run_qemu.clean_serial(bytes(self.pending[:end])).encode("utf-8"))
            del self.pending[:end]
        self.out.flush()

    def finish(self):
        if self.tty:
            # The firmware leaves its colours and may hide the cursor.
            self.out.write(TERMINAL_RESET)
        else:
            self.out.write(run_qemu.clean_serial(bytes(self.pending)).encode("utf-8"))
        self.out.flush()


def kib(size):
    return "%d KiB" % (size // 1024)


def summary(profile, inputs, run):
    """Lines read back from ROMOUT.BIN and REPORT.TXT, and whether the ROM is
    what the update should have made of it."""
    lines = []
    good = run.status == demo_setup.EFI_SUCCESS and not run.missing
    lines.append("launcher status: %s" % ("none echoed" if run.status is None else
                                          "0x%X%s" % (run.status, " (EFI_SUCCESS)" if run.status == 0 else "")))
    for name in run.missing:
        lines.append("missing on the disk: %s" % name)
    if run.rom_out is None:
        return good, lines
    old = demo_setup.read_file(inputs.old_rom)
    new = demo_setup.read_file(inputs.new_image)
    changed = demo_setup.changed_blocks(profile, old, run.rom_out)
    lines.append("erase blocks changed: %d of %d (ROM %s)" % (len(changed), len(profile.blocks), kib(profile.rom_size)))
    report = run.report or {}
    lines.append("simulated flash: %s blocks erased, %s programmed, %s bytes written, %.1f s of flash time" % (
        report.get("flash.blocksErased", "?"), report.get("flash.blocksProgrammed", "?"),
        report.get("flash.bytesWritten", "?"), int(report.get("flash.virtualNs", "0"), 0) / 1e9))
    for kind, (start, end) in profile.kept_ranges():
        kept = run.rom_out[start:end] == old[start:end]
        good = good and kept
        lines.append("%s range 0x%08X-0x%08X: %s" % (kind, profile.rom_base + start, profile.rom_base + end - 1,
                                                      "kept (as the old ROM)" if kept else "CHANGED"))
    as_expected = run.rom_out == demo_setup.expected_rom(profile, old, new)
    good = good and as_expected
    lines.append("rest of the ROM: %s" % ("the new image" if as_expected else "NOT the new image"))
    requests = demo_setup.completions(report)
    for sub_code, action, status in requests:
        lines.append("completion request: %s, %s (sub-code %d, action %d, status %d)" % (
            ACTIONS.get(action, "undefined"), STATUSES.get(status, "undefined"), sub_code, action, status))
    if not requests:
        good = False
        lines.append("completion request: none reached the BIOS")
    return good, lines


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="the folder of the three builds")
    parser.add_argument("--tools", help="the build folder of the host tools (default: BUILD/tools)")
    parser.add_argument("--profile", default=os.path.join(ROOT, "sim", "profiles", "demo-16m.json"))
    parser.add_argument("--ini", default=os.path.join(ROOT, "demo", "platform.ini"))
    parser.add_argument("--workdir", help="where the inputs and the disk image go (default: BUILD/demo)")
    args = parser.parse_args(argv)

    missing = run_qemu.missing_emulator() + run_qemu.missing_tools()
    if missing:
        print("demo: cannot boot: missing %s (scripts/install-deps.sh installs them)" % ", ".join(missing),
              file=sys.stderr)
        return 2
    workdir = args.workdir or os.path.join(args.build, "demo")
    started = time.monotonic()
    try:
        tools = {name: demo_setup.find_tool(args.tools or os.path.join(args.build, "tools"), name)
                 for name in demo_setup.TOOL_NAMES}
        profile = demo_setup.Profile(args.profile)
        inputs = demo_setup.make_inputs(workdir, tools, profile)
        images = os.path.join(args.build, "efi-ia32-sim", "images")
        package = demo_setup.make_package(inputs, tools, images, args.ini, "efi-ia32-sim")
        print("demo: %s on %s: ROM of model \"%s\" %s, new image \"%s\" %s; booting QEMU..." % (
            os.path.basename(package), profile.path, profile.model, profile.version,
            demo_setup.NEW_MODEL, demo_setup.NEW_VERSION), flush=True)
        console = LiveConsole()
        run = demo_setup.boot_update(inputs, package, images, os.path.join(workdir, "boot"),
                                     BOOT_SECONDS, echo=console)
        console.finish()
    except demo_setup.SetupError as error:
        print("demo: %s" % error, file=sys.stderr)
        return 2
    good, lines = summary(profile, inputs, run)
    if not run.result.ok:
        good = False
        lines.append("boot: " + run.result.describe().split(";")[0])
    print("\n\n== demo summary ==")
    for line in lines:
        print("  " + line)
    print("  %s in %.1f s (boot %.1f s); files in %s" % ("done" if good else "FAILED", time.monotonic() - started,
                                                        run.result.seconds, workdir))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
