#!/usr/bin/env python3
"""The command-line flow in real firmware: updshell.efi on simbios.efi.

One boot. The boot volume (SATA, FS0:) holds simbios.efi, simctl.efi and
SIMBIOS\\ with the profile and the platform's ROM. The work volume (USB,
FS1:) is the one the driver keeps its files on and the shell's current
directory while the commands run; it holds the shell hosts, the new images,
platform.ini and its variants, the ME file and the ME tool stand-in
(fwupdlcl-standin.efi as FwUpdLcl.efi). startup.nsh runs, recording
%lasterror% after each command in LASTERR.TXT and saving the simulated ROM
and report (`simctl save`, then renamed) between steps:

1. the production updshell (efi-ia32: SMIs to the real port) updating from
   NEW.BIN: the 10h handshake gets no answer, it fails, nothing reaches the
   simulated BIOS, the ROM is as it was;
2. `updshell -pw`: the whole ROM map of the profile on the console;
3. `updshell ROM.BIN -g`: ROM.BIN equals the platform's ROM;
4. `updshell NEW.BIN -n`: the ROM is the new image outside the ranges the
   update keeps, and no reboot is asked for;
5. platform.ini naming an ME file that is not there: the stand-in leaves
   error.log, the driver shows it and stops before writing any block;
6. platform.ini naming ME.BIN (and the BIOS and ME regions): the stand-in
   runs through the shell's Execute, METOOL.TXT records its one run, and
   only the BIOS region is written: the ME region stays as it was.

Then `updsim shell` on the package, profile, ROM and image of step 4 makes
the same ROM byte for byte.

Arguments: demo_setup.TEST_OPTIONS (`--help` lists them).
Exit status: 0 pass, 1 fail, 77 skipped (QEMU or OVMF not installed)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_setup  # noqa: E402
import run_qemu  # noqa: E402

# Three updates of an 8 MiB ROM, a ROM read and four saves take about two
# minutes, twice that on a machine busy with builds; the limit only stops a
# hung boot.
BOOT_SECONDS = 480
BOOT_MIB = 64  # the ROM and four saved copies
WORK_MIB = 48  # two images, the ROM that -g saves, the shell hosts

STATUS_FILE = "LASTERR.TXT"
SAVED_ROM = "ROM.BIN"
NEW_IMAGE = "NEW.BIN"
ME_UPDATE_IMAGE = "NEW2.BIN"
ME_UPDATE_SEED = 3
ME_FILE = "ME.BIN"
MISSING_ME_FILE = "NOME.BIN"
# The settings reader ends a value at "=": the tool's options have none.
ME_COMMAND = "-generic -verbose"
ME_TOOL = "FwUpdLcl.efi"
ME_SCRIPT = "FwUpdVossel.nsh"
ME_ERROR_LOG = "error.log"
ME_RESULT = "METOOL.TXT"
ME_INI = "ME.INI"
MISSING_ME_INI = "NOME.INI"
SHELL = "updshell.efi"
PRODUCTION_SHELL = "REAL/" + SHELL

HANDSHAKE = 0x10
WRITE_BLOCK = 0x15
COMPLETION_ACTION_NONE = 0
COMPLETION_ACTION_REBOOT = 2
HANDSHAKE_FAILED = "TELUX 10h failed."
COMPLETED = "Update Progress: Completed"
READ_COMPLETED = "Read Progress: Completed"
WHOLE_MAP_TITLE = "Whole Region MAP"
ME_WARNING = "===== Warning (%s) ========" % ME_TOOL


def me_ini(base_ini, me_file):
    """platform.ini for an update with the OEM ME tool: the base settings,
    the BIOS and ME regions selected (the tool's ME file takes the ME
    region's place), the ME file and the tool's options."""
    return (demo_setup.read_file(base_ini).rstrip(b"\r\n") +
            b"\r\n\r\n[Region]\r\nBIOS=1\r\nME=1\r\n\r\n[UpdateOEMME]\r\nMEFileName=" + me_file.encode("ascii") +
            b"\r\nCommand=" + ME_COMMAND.encode("ascii") + b"\r\n")


def me_file_bytes():
    """The ME file the stand-in measures: content that no other file has."""
    return bytes((index * 7 + 3) & 0xFF for index in range(0x12345))


class Step:
    """One command of startup.nsh whose status is recorded, and the name its
    simulated ROM and report are saved under afterwards (None: not saved)."""

    def __init__(self, label, command, saved_as=None):
        self.label = label
        self.command = command
        self.saved_as = saved_as


def steps():
    return [
        Step("real", "%s %s -n" % (PRODUCTION_SHELL.replace("/", "\\"), NEW_IMAGE), "REAL"),
        Step("pw", "%s -pw" % SHELL),
        Step("g", "%s %s -g" % (SHELL, SAVED_ROM)),
        Step("update", "%s %s -n" % (SHELL, NEW_IMAGE), "UPDATE"),
        Step("me-missing", "%s %s -n" % (SHELL, ME_UPDATE_IMAGE), "MEMISS"),
        Step("me", "%s %s -n" % (SHELL, ME_UPDATE_IMAGE), "ME"),
    ]


# Before these steps platform.ini changes to the named file.
INI_BEFORE = {"me-missing": MISSING_ME_INI, "me": ME_INI}


def script_lines(boot, work):
    """startup.nsh, and the index of each step's command in it."""
    lines = [boot.shell_name, "load simbios.efi", work.shell_name]
    where = {}
    for step in steps():
        if step.label in INI_BEFORE:
            lines.append("cp -q %s platform.ini" % INI_BEFORE[step.label])
        where[step.label] = len(lines)
        lines += [step.command, run_qemu.status_line(step.label, STATUS_FILE)]
        if step.saved_as is not None:
            # simctl saves to the volume simbios.efi came from.
            lines += ["%s\\simctl.efi save" % boot.shell_name,
                      "mv %s\\SIMBIOS\\ROMOUT.BIN %s\\SIMBIOS\\%s.ROM" % (boot.shell_name, boot.shell_name,
                                                                       step.saved_as),
                      "mv %s\\SIMBIOS\\REPORT.TXT %s\\SIMBIOS\\%s.TXT" % (boot.shell_name, boot.shell_name,
                                                                       step.saved_as)]
    return lines, where


class Run:
    """What the boot left behind, read back from the volumes."""

    def __init__(self, result, boot, work, where):
        self.result = result
        self.parts = result.script_output()
        self.where = where
        self.boot = boot
        self.work = work
        self.missing = []
        self.statuses = run_qemu.parse_statuses(self._read(work, STATUS_FILE, b"").decode("ascii", "replace"))
        self.roms = {}
        self.reports = {}
        for step in steps():
            if step.saved_as is not None:
                self.roms[step.label] = self._read(boot, "SIMBIOS/%s.ROM" % step.saved_as)
                text = self._read(boot, "SIMBIOS/%s.TXT" % step.saved_as)
                self.reports[step.label] = None if text is None else demo_setup.parse_report(text.decode("ascii"))
        self.saved_rom = self._read(work, SAVED_ROM)
        self.me_result = self._read(work, ME_RESULT, b"")
        self.work_names = [name.lower() for name in work.names()]

    def _read(self, volume, name, absent=None):
        try:
            return volume.read(name)
        except RuntimeError:
            if absent is None:
                self.missing.append(name)
            return absent

    def output(self, label):
        """What the step's command printed; nothing when the shell did not
        get to it."""
        index = self.where[label]
        return self.parts[index][1] if index < len(self.parts) else []


class Checks:
    """Collects failures; each check names the step it is about."""

    def __init__(self, run, profile):
        self.run = run
        self.profile = profile
        self.failures = []

    def fail(self, label, text):
        self.failures.append("%s: %s" % (label, text))

    def status(self, label, succeeds):
        status = self.run.statuses.get(label)
        if status is None:
            self.fail(label, "no status recorded in %s" % STATUS_FILE)
        elif succeeds and status != demo_setup.EFI_SUCCESS:
            self.fail(label, "%%lasterror%% is 0x%X, not 0" % status)
        elif not succeeds and status == demo_setup.EFI_SUCCESS:
            self.fail(label, "%lasterror% is 0: the command did not fail")

    def console_has(self, label, text):
        if not any(text in line for line in self.run.output(label)):
            self.fail(label, "the console does not show %r" % text)

    def rom(self, label, expected, what):
        rom = self.run.roms.get(label)
        if rom is None or expected is None:
            return
        if rom != expected:
            differ = [hex(o) for o, s in self.profile.blocks if rom[o:o + s] != expected[o:o + s]]
            self.fail(label, "the ROM is not %s: %d blocks differ, from %s" % (what, len(differ), ", ".join(differ[:8])))

    def calls(self, label, sub_function):
        report = self.run.reports.get(label)
        return None if report is None else demo_setup.calls(report, sub_function)


def check_production(checks, old):
    checks.status("real", succeeds=False)
    checks.console_has("real", HANDSHAKE_FAILED)
    if checks.calls("real", HANDSHAKE) not in (0, None):
        checks.fail("real", "its SMIs reached simbios.efi: %d handshakes" % checks.calls("real", HANDSHAKE))
    checks.rom("real", old, "the platform's ROM")


def check_queries(checks, profile, old):
    checks.status("pw", succeeds=True)
    checks.console_has("pw", WHOLE_MAP_TITLE)
    for kind, start, size in profile.whole:
        if size:
            checks.console_has("pw", "%02xh | 0x%08x | 0x%08x" % (kind, start, start + size - 1))
    checks.status("g", succeeds=True)
    checks.console_has("g", READ_COMPLETED)
    if checks.run.saved_rom is not None and checks.run.saved_rom != old:
        checks.fail("g", "%s differs from the platform's ROM" % SAVED_ROM)


def check_update(checks, profile, old, new):
    checks.status("update", succeeds=True)
    checks.console_has("update", COMPLETED)
    checks.rom("update", demo_setup.expected_rom(profile, old, new), "the new image outside the kept ranges")
    before = demo_setup.completions(checks.run.reports.get("real") or {})
    after = demo_setup.completions(checks.run.reports.get("update") or {})
    actions = [action for _, action, _ in after[len(before):]]
    if COMPLETION_ACTION_NONE not in actions or COMPLETION_ACTION_REBOOT in actions:
        checks.fail("update", "-n: the completion actions the BIOS received are %s, not %d (none)" %
                    (actions, COMPLETION_ACTION_NONE))


def check_me_refused(checks):
    checks.status("me-missing", succeeds=False)
    checks.console_has("me-missing", ME_WARNING)
    checks.console_has("me-missing", "cannot read ME file %s" % MISSING_ME_FILE)
    checks.rom("me-missing", checks.run.roms.get("update"), "the ROM before the step")
    written = [checks.calls(label, WRITE_BLOCK) for label in ("update", "me-missing")]
    if None not in written and written[0] != written[1]:
        checks.fail("me-missing", "%d blocks were written" % (written[1] - written[0]))


def check_me_update(checks, profile, new2, me_size):
    checks.status("me", succeeds=True)
    checks.console_has("me", COMPLETED)
    expected_line = ("args: -f %s %s; size: %d\r\n" % (ME_FILE, ME_COMMAND, me_size)).encode("ascii")
    if checks.run.me_result != expected_line:
        checks.fail("me", "%s holds %r, not the one run %r" % (ME_RESULT, checks.run.me_result, expected_line))
    for name in (ME_SCRIPT, ME_ERROR_LOG):
        if name.lower() in checks.run.work_names:
            checks.fail("me", "%s is left on the volume" % name)
    before = checks.run.roms.get("me-missing")
    after = checks.run.roms.get("me")
    me = profile.region(demo_setup.REGION_ME)
    if me is None:
        checks.fail("me", "the profile has no ME region")
    elif before is not None and after is not None and after[me[0]:me[1]] != before[me[0]:me[1]]:
        checks.fail("me", "the ME region 0x%X-0x%X was written" % me)
    if before is not None:
        checks.rom("me", demo_setup.expected_rom(profile, before, new2, selected={demo_setup.REGION_BIOS}),
                   "the new image in the BIOS region outside the kept ranges")


def make_files(args, tools, profile, inputs):
    """The work volume's files apart from the shell hosts."""
    new2 = os.path.join(inputs.workdir, "new2-bios.bin")
    demo_setup.make_bios(tools, profile, new2, demo_setup.NEW_MODEL, "1.03.00", ME_UPDATE_SEED)
    return {
        NEW_IMAGE: inputs.new_image,
        ME_UPDATE_IMAGE: new2,
        "platform.ini": args.ini,
        ME_INI: me_ini(args.ini, ME_FILE),
        MISSING_ME_INI: me_ini(args.ini, MISSING_ME_FILE),
        ME_FILE: me_file_bytes(),
        ME_TOOL: os.path.join(args.sim_images, "fwupdlcl-standin.efi"),
    }


def boot(args, inputs, work_files):
    boot_volume = demo_setup.boot_volume(args.sim_images, inputs, BOOT_MIB)
    work = run_qemu.Volume(work_files, attach="usb", size_mib=WORK_MIB, label="UPDWORK")
    for name, source in work_files.items():
        if isinstance(source, str) and not os.path.isfile(source):
            raise demo_setup.SetupError("%s does not exist" % source)
    run_qemu.assign_shell_names([boot_volume, work])
    lines, where = script_lines(boot_volume, work)
    result = run_qemu.boot([boot_volume, work], lines, timeout=BOOT_SECONDS,
                           workdir=os.path.join(args.workdir, "boot"), memory_mib=demo_setup.GUEST_MIB)
    return Run(result, boot_volume, work, where)


def run(args):
    tools = {"upd-fixture": args.upd_fixture, "parcelor": args.parcelor, "simbios-profile": args.simbios_profile}
    profile = demo_setup.Profile(args.profile)
    inputs = demo_setup.make_inputs(args.workdir, tools, profile)
    work_files = make_files(args, tools, profile, inputs)
    shell = demo_setup.make_shell_host(inputs, tools, args.sim_images, "efi-ia32-sim")
    production = demo_setup.make_shell_host(inputs, tools, args.images, "efi-ia32")
    work_files.update({SHELL: shell, PRODUCTION_SHELL: production})
    qemu = boot(args, inputs, work_files)
    print("boot took %.1f s" % qemu.result.seconds)

    checks = Checks(qemu, profile)
    if not qemu.result.ok:
        checks.failures.append("the boot did not end by the guest's shutdown")
    checks.failures.extend("%s is missing on a volume" % name for name in qemu.missing)
    old = demo_setup.read_file(inputs.old_rom)
    check_production(checks, old)
    check_queries(checks, profile, old)
    check_update(checks, profile, old, demo_setup.read_file(inputs.new_image))
    check_me_refused(checks)
    check_me_update(checks, profile, demo_setup.read_file(work_files[ME_UPDATE_IMAGE]), len(work_files[ME_FILE]))
    check_updsim(args, profile, inputs, shell, qemu, checks)
    if checks.failures:
        print(qemu.result.describe())
    return checks.failures


def check_updsim(args, profile, inputs, shell, qemu, checks):
    """The host rehearsal of step 4 on the same files."""
    if not os.path.isfile(args.updsim):
        checks.fail("updsim", "updsim is not built (%s)" % args.updsim)
        return
    volume = os.path.join(args.workdir, "updsim-volume")
    os.makedirs(volume, exist_ok=True)
    for name, source in ((NEW_IMAGE, inputs.new_image), ("platform.ini", args.ini)):
        with open(os.path.join(volume, name), "wb") as out:
            out.write(demo_setup.read_file(source))
    done, rom = demo_setup.run_updsim_shell(args.updsim, profile, inputs.old_rom, shell, volume,
                                            [NEW_IMAGE, "-n"], args.workdir)
    if done.returncode != 0:
        checks.fail("updsim", "exited with %d: %s" % (done.returncode, done.stderr.decode(errors="replace")))
    if rom is None:
        checks.fail("updsim", "wrote no ROM")
    elif qemu.roms.get("update") is not None and rom != qemu.roms["update"]:
        checks.fail("updsim", "its ROM differs from the ROM the firmware run of the same update left")


def main(argv=None):
    return demo_setup.test_main(argv, __doc__.split("\n\n")[0], "the shell flow test", run)


if __name__ == "__main__":
    sys.exit(main())
