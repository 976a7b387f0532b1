#!/usr/bin/env python3
"""simbios.efi in real firmware: SMIs of the efi-ia32-sim images reach it, and
simctl.efi saves what it holds.

One boot, three volumes' worth of checks on two volumes:
- simctl.efi before any simbios.efi is loaded: it says so and fails;
- simbios.efi loaded from a volume whose PROFILE.BIN is damaged: it names
  the reason and the shell's load fails;
- simbios.efi loaded from the good volume (the demo profile and a ROM from
  upd-fixture), then a package whose engine carries a small BIOS of another
  model: the engine's Initialize talks to the simulated BIOS, and the update
  is refused before anything is written (the image is smaller than the ROM;
  the platform.ini also demands the model check), so `simctl save` writes a
  REPORT.TXT with the handshake (10h) counted and a ROMOUT.BIN equal to
  ROM.BIN.

usage: simbios_test.py --upd-fixture EXE --parcelor EXE --simbios-profile EXE
           [--updsim EXE] --sim-images DIR --profile JSON --workdir DIR
Exit status: 0 pass, 1 fail, 77 skipped (QEMU or OVMF not installed)."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_setup  # noqa: E402
import run_qemu  # noqa: E402

# The boot takes about 15 s alone and 50 s on a machine busy with builds;
# the limit only stops a hung boot.
BOOT_SECONDS = 240
HANDSHAKE = 0x10
SMALL_BIOS_SIZE = 0x40000
CHECKED_INI = (b"; The model check always runs: the small BIOS names another model.\r\n"
               b"[Platform_Check]\r\nFlag=1\r\n")
SIMCTL_STATUS = "simctl status "
REFUSED_STATUS = "refused load status "


def make_files(args, profile, workdir):
    """The ROM, the binary profile, a damaged copy of it and the package."""
    tool = {"upd-fixture": args.upd_fixture, "parcelor": args.parcelor}
    files = {name: os.path.join(workdir, name) for name in
             ("rom.bin", "profile.bin", "broken.bin", "small-bios.bin", "checked.ini", "engine.efi", "package.efi")}
    demo_setup.run_tool([tool["upd-fixture"], "bios", "--size", profile.rom_size, "--model", profile.model,
                         "--version", profile.version, "--seed", 1, "--out", files["rom.bin"]])
    demo_setup.run_tool([args.simbios_profile, profile.path, files["profile.bin"]])
    damaged = bytearray(demo_setup.read_file(files["profile.bin"]))
    damaged[-1] ^= 0x01
    with open(files["broken.bin"], "wb") as out:
        out.write(damaged)
    demo_setup.run_tool([tool["upd-fixture"], "bios", "--size", SMALL_BIOS_SIZE, "--model", "Not This Board",
                         "--version", "9.99", "--seed", 2, "--out", files["small-bios.bin"]])
    with open(files["checked.ini"], "wb") as out:
        out.write(CHECKED_INI)
    demo_setup.run_tool([tool["parcelor"], "engine", "--engine", os.path.join(args.sim_images, "updengine.efi"),
                         "--bios", files["small-bios.bin"], "--ini", files["checked.ini"], "-o", files["engine.efi"]])
    demo_setup.run_tool([tool["parcelor"], "launcher", "--launcher", os.path.join(args.sim_images, "updlaunch.efi"),
                         "--engine", files["engine.efi"], "-o", files["package.efi"]])
    return files


def boot(args, files, workdir):
    simbios = os.path.join(args.sim_images, "simbios.efi")
    good = run_qemu.Volume({"simbios.efi": simbios, "simctl.efi": os.path.join(args.sim_images, "simctl.efi"),
                            "updlaunch.efi": files["package.efi"], "SIMBIOS/PROFILE.BIN": files["profile.bin"],
                            "SIMBIOS/ROM.BIN": files["rom.bin"]}, size_mib=48)
    broken = run_qemu.Volume({"simbios.efi": simbios, "SIMBIOS/PROFILE.BIN": files["broken.bin"]}, attach="usb")
    run_qemu.assign_shell_names([good, broken])
    lines = [good.shell_name, "simctl save", "echo %s%%lasterror%%" % SIMCTL_STATUS,
             broken.shell_name, "load simbios.efi", "echo %s%%lasterror%%" % REFUSED_STATUS,
             good.shell_name, "load simbios.efi", "updlaunch.efi", "simctl save"]
    result = run_qemu.boot([good, broken], lines, timeout=BOOT_SECONDS, workdir=workdir)
    return result, good


def status_after(result, prefix):
    for line in result.lines():
        if line.startswith(prefix):
            return int(line[len(prefix):].strip(), 16)
    return None


def check(result, good, files):
    failures = []
    if not result.ok:
        failures.append("the boot did not end by the guest's shutdown")
    lines = result.lines()
    if "simctl: no simulated BIOS: load simbios.efi first" not in lines:
        failures.append("simctl did not say that simbios.efi was missing")
    if status_after(result, SIMCTL_STATUS) in (None, 0):
        failures.append("simctl without simbios.efi did not fail")
    if "simbios: \\SIMBIOS\\PROFILE.BIN refused: profile file checksum mismatch" not in lines:
        failures.append("simbios.efi did not name the damaged profile")
    if status_after(result, REFUSED_STATUS) in (None, 0):
        failures.append("loading simbios.efi with a damaged profile did not fail")
    if not any(line.startswith("simbios: profile demo-16m, ROM of 16384 KiB at FF000000h") for line in lines):
        failures.append("simbios.efi did not start on the demo profile")
    if "simctl: saved \\SIMBIOS\\ROMOUT.BIN and \\SIMBIOS\\REPORT.TXT" not in lines:
        failures.append("simctl save did not report the files written")
    try:
        report = demo_setup.parse_report(good.read(demo_setup.REPORT).decode("ascii"))
        rom_out = good.read(demo_setup.ROM_OUT)
    except RuntimeError as error:
        return failures + ["a saved file is missing: %s" % error]
    if report.get("profile") != "demo-16m":
        failures.append("REPORT.TXT names profile %r" % report.get("profile"))
    if demo_setup.calls(report, HANDSHAKE) < 1:
        failures.append("no handshake (10h) reached simbios.efi: %s" % report)
    if rom_out != demo_setup.read_file(files["rom.bin"]):
        failures.append("ROMOUT.BIN differs from ROM.BIN")
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("--upd-fixture", "--parcelor", "--simbios-profile", "--sim-images", "--profile", "--workdir"):
        parser.add_argument(name, required=True)
    # The QEMU tests share one list of tool arguments; this test runs no updsim.
    parser.add_argument("--updsim")
    args = parser.parse_args(argv)
    status = run_qemu.cannot_boot_status("the simbios.efi test")
    if status is not None:
        return status
    os.makedirs(args.workdir, exist_ok=True)
    try:
        files = make_files(args, demo_setup.Profile(args.profile), args.workdir)
    except demo_setup.SetupError as error:
        print("FAIL: " + str(error))
        return 1
    result, good = boot(args, files, os.path.join(args.workdir, "boot"))
    print("boot took %.1f s" % result.seconds)
    failures = check(result, good, files)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        print(result.describe())
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
