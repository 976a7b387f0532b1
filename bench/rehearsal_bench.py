#!/usr/bin/env python3
"""End-to-end rehearsal benchmark: the README-built updsim updating a 16 MiB
ROM of 4096 erase blocks of 4 KiB, with 0 %, 10 % and 100 % of the blocks
changed, and, when flashrom is installed, the same image pairs written
through flashrom's dummy programmer in the same run.

Per case it prints the process CPU time (user + system) and peak RSS of
each tool (medians of --runs), the virtual time the flash part spent (the
report's flashTimeNs), the CPU share of that virtual time, updsim's peak
RSS against what the run must hold (the launcher's loaded image, the
launcher's copy of the driver and the driver's loaded image, the driver's
staging image of ROM size + 4 KiB, and the simulated flash), and the
ratios against flashrom. It checks that the ROM each tool leaves is the
intended one. Not part of make test; see bench/README.md.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROM_SIZE = 16 * 1024 * 1024
BLOCK = 4096
BLOCKS = ROM_SIZE // BLOCK
CASES = (("0 %", 0), ("10 %", 10), ("100 %", 1))  # every Nth block changed; 0: none
# The flashrom chip the dummy programmer emulates: 16 MiB, 4 KiB sectors.
FLASHROM_CHIP = "W25Q128FV"


GNU_TIME = "/usr/bin/time"


def run_measured(command, cwd):
    """Runs command under GNU time; returns (cpu seconds, peak RSS bytes).
    GNU time, not this process, forks the tool: a peak RSS counts what the
    process held before it exec'd, and this one holds the images."""
    with tempfile.NamedTemporaryFile(mode="r") as figures, tempfile.TemporaryFile() as out:
        status = subprocess.call([GNU_TIME, "-o", figures.name, "-f", "%U %S %M"] + command, cwd=cwd, stdout=out,
                                 stderr=subprocess.STDOUT)
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
        if status != 0:
            sys.exit("bench: %s exited %d:\n%s" % (command[0], status, text[-4000:]))
        user, system, peak_kib = figures.read().split()[-3:]
    return float(user) + float(system), int(peak_kib) * 1024


def tool(build, name):
    paths = {
        "updsim": "tools/updsim/updsim",
        "parcelor": "tools/parcelor/parcelor",
        "upd-fixture": "tools/fixture/cli/upd-fixture",
    }
    path = os.path.join(build, paths[name])
    if not os.access(path, os.X_OK):
        sys.exit("bench: %s not found; run make test or make demo first (it builds %s)" % (path, build))
    return path


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def profile_4k(workdir):
    """legacy-16m with its flash part cut into 4096 blocks of 4 KiB and
    compare before write on."""
    with open(os.path.join(ROOT, "sim/profiles/legacy-16m.json")) as f:
        profile = json.load(f)
    profile["name"] = "legacy-16m-4k"
    profile["flash"]["blockMap"] = [{"count": BLOCKS, "blockSize": hex(BLOCK)}]
    # Bit 6 of the switch byte clear: compare before write on, so unchanged
    # blocks cost one read and no write, as flashrom's do.
    switches = int(profile["platformInfo"]["switches"], 16)
    profile["platformInfo"]["switches"] = "0x%02X" % (switches & ~0x40)
    path = os.path.join(workdir, "legacy-16m-4k.json")
    with open(path, "w") as f:
        json.dump(profile, f, indent=1)
    return path, profile


def kept_ranges(profile):
    """Offsets the update leaves alone: the protected and private maps."""
    base = (1 << 32) - ROM_SIZE
    spans = []
    for name in ("protected", "private"):
        for entry in profile["romMaps"][name]["entries"]:
            spans.append((int(entry["address"], 16) - base, int(entry["size"], 16)))
    return spans


def changed_image(old, every):
    """old with every Nth block changed (none when every is 0); the BVDT
    stays, so model and version stay those of the old image."""
    new = bytearray(old)
    if every:
        for block in range(0, BLOCKS, every):
            start = block * BLOCK
            chunk = new[start:start + BLOCK]
            if b"$BVDT" in chunk:
                continue
            new[start:start + BLOCK] = bytes((b ^ 0x5A) for b in chunk)
    return bytes(new)


def size_of_image(path):
    """The PE's SizeOfImage: what LoadImage allocates for it."""
    data = read(path)
    pe = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[pe + 24 + 56:pe + 24 + 60], "little")


def must_hold(package, engine):
    """Bytes the run cannot do without at its peak."""
    return (size_of_image(package) + os.path.getsize(engine) + size_of_image(engine) + ROM_SIZE + 4096 + ROM_SIZE)


def intended(old, new, kept):
    rom = bytearray(new)
    for offset, size in kept:
        rom[offset:offset + size] = old[offset:offset + size]
    return bytes(rom)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tools", default=os.path.join(ROOT, "build/tools"), help="the tools build folder")
    parser.add_argument("--images", default=os.path.join(ROOT, "build/efi-ia32/images"),
                        help="the product images (updlaunch.efi, updengine.efi)")
    parser.add_argument("--runs", type=int, default=3, help="runs per case and tool; medians are printed")
    args = parser.parse_args()

    updsim, parcelor, fixture = (tool(args.tools, n) for n in ("updsim", "parcelor", "upd-fixture"))
    for image in ("updlaunch.efi", "updengine.efi"):
        if not os.path.exists(os.path.join(args.images, image)):
            sys.exit("bench: %s missing in %s; run make test first" % (image, args.images))
    flashrom = shutil.which("flashrom")
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("bench: %s (GNU time) is needed to measure CPU and peak memory: apt-get install time" % GNU_TIME)

    workdir = tempfile.mkdtemp(prefix="upd-bench-")
    try:
        profile_path, profile = profile_4k(workdir)
        kept = kept_ranges(profile)
        old_path = os.path.join(workdir, "old.bin")
        subprocess.run([fixture, "bios", "--size", str(ROM_SIZE), "--model", "Harrier 15 Pro", "--version",
                        "2.03.11", "--seed", "1", "--out", old_path], check=True)
        old = read(old_path)
        ini = os.path.join(workdir, "platform.ini")
        write(ini, b"[AC_Adapter]\r\nFlag=0\r\n[FlashComplete]\r\nAction=2\r\nPause=0\r\n")

        print("16 MiB ROM, %d blocks of 4 KiB, %d run(s) per tool, medians" % (BLOCKS, args.runs))
        print("%-6s %-9s %9s %10s %13s %9s %9s" % ("case", "tool", "CPU s", "peak MiB", "virtual s", "CPU/virt",
                                                  "RSS/held"))
        for label, every in CASES:
            new = changed_image(old, every)
            new_path = os.path.join(workdir, "new.bin")
            write(new_path, new)
            engine = os.path.join(workdir, "engine.efi")
            package = os.path.join(workdir, "package.efi")
            subprocess.run([parcelor, "engine", "--engine", os.path.join(args.images, "updengine.efi"), "--bios",
                            new_path, "--ini", ini, "-o", engine], check=True, stdout=subprocess.DEVNULL)
            subprocess.run([parcelor, "launcher", "--launcher", os.path.join(args.images, "updlaunch.efi"),
                            "--engine", engine, "-o", package], check=True, stdout=subprocess.DEVNULL)
            want = intended(old, new, kept)

            cpu, rss, virtual = [], [], []
            for _ in range(args.runs):
                out_rom = os.path.join(workdir, "out.bin")
                report = os.path.join(workdir, "report.json")
                c, m = run_measured([updsim, "launch", "--profile", profile_path, "--rom", old_path, "--out-rom",
                                        out_rom, "--report", report, "--no-reboot", package], workdir)
                if read(out_rom) != want:
                    sys.exit("bench: updsim left a ROM other than the intended one (%s)" % label)
                with open(report) as f:
                    virtual.append(json.load(f)["flashTimeNs"] / 1e9)
                cpu.append(c)
                rss.append(m)
            sim = (statistics.median(cpu), statistics.median(rss), statistics.median(virtual))
            held = must_hold(package, engine)
            print("%-6s %-9s %9.3f %10.1f %13.3f %8.2f%% %8.2fx" % (label, "updsim", sim[0], sim[1] / 2**20, sim[2],
                                                                  100 * sim[0] / sim[2] if sim[2] else 0,
                                                                  sim[1] / held))
            if not flashrom:
                continue
            cpu, rss = [], []
            for _ in range(args.runs):
                chip = os.path.join(workdir, "chip.bin")
                shutil.copyfile(old_path, chip)
                c, m = run_measured([flashrom, "-p", "dummy:emulate=%s,image=%s" % (FLASHROM_CHIP, chip), "-w",
                                        new_path], workdir)
                if read(chip) != new:
                    sys.exit("bench: flashrom left a chip other than the new image (%s)" % label)
                cpu.append(c)
                rss.append(m)
            fr = (statistics.median(cpu), statistics.median(rss))
            print("%-6s %-9s %9.3f %10.1f %13s %9s" % (label, "flashrom", fr[0], fr[1] / 2**20, "-", "-"))
            print("%-6s %-9s %8.2fx %9.2fx" % (label, "ratio", sim[0] / fr[0], sim[1] / fr[1]))
        if not flashrom:
            print("flashrom is not installed: no comparison (apt-get install flashrom)")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
