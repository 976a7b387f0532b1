"""The embedded update in real firmware: the set-up shared by `make demo` and
the end-to-end QEMU test.

One run: upd-fixture makes the platform's current ROM and a new BIOS image
(different seeds, so every erase block differs); parcelor packs updengine
with the new image and platform.ini, and updlaunch with that engine;
simbios-profile turns the JSON profile into SIMBIOS\\PROFILE.BIN. The boot
volume holds simbios.efi, simctl.efi, the package and SIMBIOS\\; the shell
loads simbios.efi, runs the package, echoes its status, saves the simulated
BIOS's ROM and report (`simctl save`) and shuts down. The results are read
back from the volume on the host.
"""

import argparse
import json
import os
import subprocess

import run_qemu

FOUR_GIB = 1 << 32
NV_STORAGE_TYPE = 0x06
EFI_SUCCESS = 0

# Types of the flash-descriptor regions (the 17h maps of a profile).
REGION_DESCRIPTOR = 0x00
REGION_BIOS = 0x01
REGION_ME = 0x02
REGION_GBE = 0x03
REGION_PLATFORM_DATA = 0x04

# The new image's identity, shown by the update's banner next to the
# platform's own (the profile's 11h answer).
NEW_MODEL = "Zephrun QEMU Board Rev B"
NEW_VERSION = "1.02.00"
OLD_SEED = 1
NEW_SEED = 2

# The launcher leaves its last line on the screen for five seconds or until
# a key; a key queued as the line is printed ends the wait.
RESULT_KEYS = ((b"Update Progress: Completed", b" "), (b"Error: Update BIOS Failed!", b" "))

PACKAGE = "updlaunch.efi"
SHELL_HOST = "updshell.efi"
STATUS_PREFIX = "updlaunch status "
ROM_OUT = "SIMBIOS/ROMOUT.BIN"
REPORT = "SIMBIOS/REPORT.TXT"

# The package and two 16 MiB ROMs share the volume with room to spare.
VOLUME_MIB = 80
# The launcher, the engine it loads and the engine's staging buffer each hold
# the image; simbios.efi keeps a copy of the ROM.
GUEST_MIB = 512

TOOL_NAMES = ("upd-fixture", "parcelor", "simbios-profile")


class SetupError(Exception):
    """A host tool failed or an input is missing; the message says which."""


def find_tool(build_dir, name):
    """The executable `name` anywhere in a CMake build folder."""
    for folder, dirs, files in os.walk(build_dir):
        dirs[:] = [d for d in dirs if d != "CMakeFiles"]
        if name in files and os.access(os.path.join(folder, name), os.X_OK):
            return os.path.join(folder, name)
    raise SetupError("%s is not built in %s" % (name, build_dir))


def run_tool(args):
    try:
        done = subprocess.run([str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as error:
        raise SetupError("cannot run %s: %s" % (args[0], error))
    if done.returncode != 0:
        raise SetupError("%s failed (%d): %s" % (os.path.basename(str(args[0])), done.returncode,
                                                 done.stderr.decode(errors="replace").strip()))
    return done


def _merge_patch(target, patch):
    """RFC 7386, as the profile loader applies a file to its base."""
    if not isinstance(patch, dict):
        return patch
    merged = dict(target) if isinstance(target, dict) else {}
    for key, value in patch.items():
        if value is None:
            merged.pop(key, None)
        else:
            merged[key] = _merge_patch(merged.get(key), value)
    return merged


def _number(value):
    return int(value, 0) if isinstance(value, str) else int(value)


class Profile:
    """What the host needs from a JSON profile: the ROM's size and erase
    blocks, the ranges the update must keep, the platform's identity."""

    def __init__(self, path):
        self.path = path
        data = self._load(path)
        flash = data["flash"]
        self.rom_size = _number(flash["romSize"])
        self.rom_base = FOUR_GIB - self.rom_size
        self.blocks = []  # (offset, size) of each erase block from the ROM base
        offset = 0
        for run in flash["blockMap"]:
            for _ in range(_number(run["count"])):
                size = _number(run["blockSize"])
                self.blocks.append((offset, size))
                offset += size
        maps = data.get("romMaps", {})
        self.protected = [self._range(e) for e in maps.get("protected", {}).get("entries", [])]
        self.private = [self._range(e) for e in maps.get("private", {}).get("entries", [])]
        # On a platform that supports secure boot (OVMF does) the update keeps
        # the NV storage the whole ROM map names.
        self.nv_storage = []
        if "setupMode" in data.get("platform", {}):
            self.nv_storage = [self._range(e) for e in maps.get("whole", {}).get("entries", [])
                               if _number(e["type"]) == NV_STORAGE_TYPE]
        self.whole = [(_number(e["type"]), _number(e["address"]), _number(e["size"]))
                      for e in maps.get("whole", {}).get("entries", [])]
        # (type, start, end) of each region on the flash part, from the ROM base.
        self.regions = []
        for entry in data.get("descriptorRegions", {}).get("current", {}).get("entries", []):
            start = _number(entry["offset"])
            self.regions.append((_number(entry["type"]), start, start + _number(entry["size"])))
        info = data.get("platformInfo", {})
        self.model = info.get("modelName", "Simulated Platform")
        self.version = info.get("modelVersion", "1.00.00")

    @staticmethod
    def _load(path):
        with open(path) as source:
            data = json.load(source)
        base = data.pop("base", None)
        if base is None:
            return data
        return _merge_patch(Profile._load(os.path.join(os.path.dirname(path), base)), data)

    def _range(self, entry):
        start = _number(entry["address"]) - self.rom_base
        return start, start + _number(entry["size"])

    def region(self, region_type):
        """(start, end) of a flash-descriptor region; None when the profile
        has none of that type."""
        for kind, start, end in self.regions:
            if kind == region_type:
                return start, end
        return None

    def kept_ranges(self, selected=None):
        """(kind, (start, end)) of every range the update must leave alone.
        selected: the region types an update with a region selection
        writes (None: the whole ROM); the other regions are kept too."""
        kept = ([("protected", r) for r in self.protected] + [("private", r) for r in self.private] +
                [("NV storage", r) for r in self.nv_storage])
        if selected is not None:
            kept += [("region %02Xh" % kind, (start, end)) for kind, start, end in self.regions
                     if kind not in selected]
        return kept

    def kept_blocks(self, selected=None):
        """Erase blocks (offset, size) that touch a kept range: the update
        leaves whole blocks alone."""
        ranges = [r for _, r in self.kept_ranges(selected)]
        return [(o, s) for o, s in self.blocks if any(o < end and start < o + s for start, end in ranges)]


def expected_rom(profile, old_rom, new_image, selected=None):
    """The ROM after the update: the new image, except the kept blocks
    (selected as for Profile.kept_ranges)."""
    rom = bytearray(new_image)
    for offset, size in profile.kept_blocks(selected):
        rom[offset:offset + size] = old_rom[offset:offset + size]
    return bytes(rom)


def changed_blocks(profile, before, after):
    return [(o, s) for o, s in profile.blocks if before[o:o + s] != after[o:o + s]]


class Inputs:
    """The files of one run, made in workdir."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.old_rom = os.path.join(workdir, "old-rom.bin")
        self.new_image = os.path.join(workdir, "new-bios.bin")
        self.profile_bin = os.path.join(workdir, "PROFILE.BIN")

    def package(self, flavour):
        return os.path.join(self.workdir, flavour, PACKAGE)


def make_inputs(workdir, tools, profile):
    """The current ROM (the platform's identity), the new image and the
    binary profile."""
    os.makedirs(workdir, exist_ok=True)
    inputs = Inputs(workdir)
    make_bios(tools, profile, inputs.old_rom, profile.model, profile.version, OLD_SEED)
    make_bios(tools, profile, inputs.new_image, NEW_MODEL, NEW_VERSION, NEW_SEED)
    run_tool([tools["simbios-profile"], profile.path, inputs.profile_bin])
    return inputs


def make_bios(tools, profile, out, model, version, seed):
    """A BIOS image of the profile's ROM size from upd-fixture; images of
    different seeds differ in every erase block."""
    run_tool([tools["upd-fixture"], "bios", "--size", profile.rom_size, "--model", model,
              "--version", version, "--seed", seed, "--out", out])


def make_package(inputs, tools, image_dir, ini, flavour):
    """updlaunch carrying updengine carrying the new image and the INI, from
    the images of one EFI flavour."""
    engine = _pack_engine(inputs, tools, image_dir, flavour, ["--bios", inputs.new_image, "--ini", ini])
    run_tool([tools["parcelor"], "launcher", "--launcher", os.path.join(image_dir, "updlaunch.efi"),
              "--engine", engine, "-o", inputs.package(flavour)])
    return inputs.package(flavour)


def make_shell_host(inputs, tools, image_dir, flavour):
    """updshell carrying updengine, from the images of one EFI flavour: the
    command line names the image, platform.ini lies beside it."""
    engine = _pack_engine(inputs, tools, image_dir, flavour, [], "shell-engine.efi")
    shell = os.path.join(inputs.workdir, flavour, SHELL_HOST)
    run_tool([tools["parcelor"], "shell", "--shell", os.path.join(image_dir, SHELL_HOST), "--engine", engine,
              "-o", shell])
    return shell


def _pack_engine(inputs, tools, image_dir, flavour, payloads, name="updengine.efi"):
    folder = os.path.join(inputs.workdir, flavour)
    os.makedirs(folder, exist_ok=True)
    engine = os.path.join(folder, name)
    run_tool([tools["parcelor"], "engine", "--engine", os.path.join(image_dir, "updengine.efi")] + payloads +
             ["-o", engine])
    return engine


class UpdateRun:
    """What one boot left behind."""

    def __init__(self, result, volume):
        self.result = result
        self.volume = volume
        self.status = None
        for line in result.lines():
            if line.startswith(STATUS_PREFIX):
                self.status = int(line[len(STATUS_PREFIX):].strip(), 16)
        self.rom_out = None
        self.report = None
        self.missing = []
        try:
            self.rom_out = volume.read(ROM_OUT)
        except RuntimeError:
            self.missing.append(ROM_OUT)
        try:
            self.report = parse_report(volume.read(REPORT).decode("ascii", errors="replace"))
        except RuntimeError:
            self.missing.append(REPORT)


def boot_update(inputs, package, sim_image_dir, workdir, timeout, echo=None):
    """Boots the firmware once with simbios.efi and the package; echo gets the
    serial output as it arrives."""
    files = {
        "simbios.efi": os.path.join(sim_image_dir, "simbios.efi"),
        "simctl.efi": os.path.join(sim_image_dir, "simctl.efi"),
        PACKAGE: package,
        "SIMBIOS/PROFILE.BIN": inputs.profile_bin,
        "SIMBIOS/ROM.BIN": inputs.old_rom,
    }
    for path in files.values():
        if not os.path.isfile(path):
            raise SetupError("%s does not exist" % path)
    volume = run_qemu.Volume(files, size_mib=VOLUME_MIB, label="UPDDEMO")
    run_qemu.assign_shell_names([volume])
    lines = [volume.shell_name, "load simbios.efi", PACKAGE,
             "echo %s%%lasterror%%" % STATUS_PREFIX, "simctl save"]
    result = run_qemu.boot([volume], lines, timeout=timeout, workdir=workdir,
                           memory_mib=GUEST_MIB, echo=echo, keys=RESULT_KEYS)
    return UpdateRun(result, volume)


def boot_volume(sim_image_dir, inputs, size_mib, extra=None):
    """The SATA volume the shell starts from: simbios.efi, simctl.efi and
    SIMBIOS\\ with the profile and the platform's ROM, and extra files."""
    files = {
        "simbios.efi": os.path.join(sim_image_dir, "simbios.efi"),
        "simctl.efi": os.path.join(sim_image_dir, "simctl.efi"),
        "SIMBIOS/PROFILE.BIN": inputs.profile_bin,
        "SIMBIOS/ROM.BIN": inputs.old_rom,
    }
    files.update(extra or {})
    return run_qemu.Volume(files, size_mib=size_mib, label="UPDBOOT")


def read_back(volume, name, failures):
    """A file a boot left on a volume; None, with the failure noted, when it
    is not there."""
    try:
        return volume.read(name)
    except RuntimeError:
        failures.append("%s is missing on a volume" % name)
        return None


def parse_report(text):
    """REPORT.TXT: one key=value a line."""
    report = {}
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep:
            report[key.strip()] = value.strip()
    return report


def completions(report):
    """The completion requests the simulated BIOS accepted, in order, as
    (sub-code, action, status)."""
    found = []
    for index in range(1, int(report.get("completions", "0"), 0) + 1):
        fields = ["completion.%d.%s" % (index, name) for name in ("subCode", "action", "status")]
        if all(field in report for field in fields):
            found.append(tuple(int(report[field], 0) for field in fields))
    return found


def calls(report, sub_function):
    """How many times the simulated BIOS was called with a sub-function."""
    return int(report.get("calls.%02X" % sub_function, "0"), 0)


def run_updsim(updsim, profile, inputs, package, workdir):
    """`updsim launch` on the same package, profile and ROM: its exit status
    and output ROM."""
    return _run_updsim([updsim, "launch"], profile, inputs.old_rom, [package], workdir)


def run_updsim_shell(updsim, profile, rom, shell, volume, arguments, workdir):
    """`updsim shell` with the shell host, a USB volume (a host folder, the
    current directory at its root) and updshell's arguments: its exit
    status and output ROM."""
    return _run_updsim([updsim, "shell", "--volume", volume + ",usb"], profile, rom,
                       [shell, "--"] + list(arguments), workdir)


def _run_updsim(command, profile, rom_in, rest, workdir):
    out_rom = os.path.join(workdir, "updsim-rom.bin")
    report = os.path.join(workdir, "updsim-report.json")
    if os.path.exists(out_rom):
        os.remove(out_rom)
    done = subprocess.run(command + ["--profile", profile.path, "--rom", rom_in, "--out-rom", out_rom,
                                     "--report", report] + rest,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    rom = None
    if os.path.isfile(out_rom):
        with open(out_rom, "rb") as source:
            rom = source.read()
    return done, rom


def read_file(path):
    with open(path, "rb") as source:
        return source.read()


# The arguments of the end-to-end tests, all required: the host tools, the
# image folders of both EFI flavours, the profile, the INI and a work folder.
TEST_OPTIONS = ("--upd-fixture", "--parcelor", "--simbios-profile", "--updsim", "--sim-images", "--images",
                "--profile", "--ini", "--workdir")


def test_main(argv, description, test_name, run):
    """The main function of an end-to-end test: run(args) returns the
    failures. Exit status 0 pass, 1 fail, 77 skipped."""
    parser = argparse.ArgumentParser(description=description)
    for name in TEST_OPTIONS:
        parser.add_argument(name, required=True)
    args = parser.parse_args(argv)
    status = run_qemu.cannot_boot_status(test_name)
    if status is not None:
        return status
    try:
        failures = run(args)
    except SetupError as error:
        failures = [str(error)]
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("PASS")
    return 0
