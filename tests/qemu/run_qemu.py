#!/usr/bin/env python3
"""Boots the IA-32 OVMF firmware in QEMU with FAT volumes made from host files.

The firmware's internal UEFI shell runs startup.nsh from the boot volume (the
first one given); the guest ends the boot with `reset -s` or by calling
ResetSystem(EfiResetShutdown), and QEMU exits. Each volume is a raw FAT
image made with mkfs.vfat and filled and read back with mtools, so what the
guest wrote is read exactly as the firmware left it.

Volumes are attached as SATA disks (AHCI ports of q35) or as USB mass
storage behind an XHCI controller. The shell maps SATA volumes first and USB
volumes after them, each group in the order given; Volume.shell_name says
which FSn: a volume gets, so scripts can name it.

Used as a module by the QEMU tests and the demo, and from the command line:
    run_qemu.py --file smoke.efi --startup 'fs0:' --startup 'smoke.efi' \
        --fetch SMOKE.TXT --out results/
"""

import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

QEMU = "qemu-system-i386"
OVMF_CODE = "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF32_VARS_4M.fd"
TOOLS = ("mkfs.vfat", "mcopy", "mdir", "mmd")

ATTACHMENTS = ("sata", "usb")
AHCI_PORTS = 6

# The shell counts down 5 seconds before it runs startup.nsh; any key but
# ESC starts the script at the next tick.
COUNTDOWN_PROMPT = b"or any other key to continue"
CONTINUE_KEY = b" "
# The shell abandons startup.nsh at a command it cannot run and waits at its
# prompt; nothing more can happen, so the boot ends there.
SCRIPT_ERROR = b"Script Error Status:"

# How a boot ended.
SHUTDOWN = "shutdown"
TIMEOUT = "timeout"
SCRIPT_STOPPED = "script error"

# The shell's prompt in front of each command it runs from startup.nsh.
_PROMPT = re.compile(r"^(Shell|FS[0-9]+:\\[^>]*)> ")

# CSI sequences (colours, cursor moves, screen clears, the "=3h" mode set)
# and any two-byte escape.
_ANSI = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]|\x1b[^\[]")


def missing_emulator():
    """QEMU and the firmware files, as far as this machine lacks them."""
    missing = [] if shutil.which(QEMU) else [QEMU]
    return missing + [path for path in (OVMF_CODE, OVMF_VARS) if not os.path.isfile(path)]


def missing_tools():
    """The FAT tools this machine lacks."""
    return [tool for tool in TOOLS if shutil.which(tool) is None]


SKIPPED = 77  # the exit status CTest takes for a skipped test (SKIP_RETURN_CODE)


def cannot_boot_status(test_name):
    """None when this machine can boot the firmware; otherwise, after saying
    why, the exit status a QEMU test returns: SKIPPED without QEMU or OVMF,
    1 without the FAT tools (they come with the build dependencies)."""
    missing = missing_emulator()
    if missing:
        print("SKIPPED: %s needs %s (scripts/install-deps.sh installs them)" % (test_name, ", ".join(missing)))
        return SKIPPED
    if missing_tools():
        print("FAIL: missing " + ", ".join(missing_tools()) + " (mtools, dosfstools)")
        return 1
    return None


def clean_serial(raw):
    """Serial bytes as text lines: ANSI escapes gone, CR LF and lone CRs as
    the console meant them (a line end, or nothing)."""
    text = raw.decode("utf-8", errors="replace")
    text = _ANSI.sub("", text)
    text = text.replace("\r\n", "\n").replace("\r", "")
    return text


class Volume:
    """A FAT volume for the guest: files is a mapping from the name on the
    volume (may contain '/' for folders) to a host path or to bytes."""

    def __init__(self, files=None, attach="sata", size_mib=16, label="UPDTEST"):
        if attach not in ATTACHMENTS:
            raise ValueError("attach must be one of %s, not %r" % (ATTACHMENTS, attach))
        self.files = dict(files or {})
        self.attach = attach
        self.size_mib = size_mib
        self.label = label
        self.image = None  # path of the FAT image once the boot made it
        self.shell_name = None  # "FSn:" as the shell maps it

    def read(self, name):
        """The bytes of a file on the volume after the boot."""
        return read_fat_file(self.image, name)

    def names(self):
        """The names of the files in the volume's root folder."""
        return list_fat_root(self.image)


def _run_tool(args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args), done.returncode,
                                                   done.stderr.decode(errors="replace").strip()))
    return done.stdout


def make_fat_image(path, size_mib, files, label="UPDTEST"):
    """Creates a FAT image of size_mib MiB at path holding files."""
    if os.path.exists(path):
        os.remove(path)
    _run_tool(["mkfs.vfat", "-C", "-n", label[:11], path, str(size_mib * 1024)])
    with tempfile.TemporaryDirectory() as staging:
        for name, content in sorted(files.items()):
            parts = [p for p in name.split("/") if p]
            for depth in range(1, len(parts)):
                folder = "::/" + "/".join(parts[:depth])
                if subprocess.run(["mdir", "-i", path, folder], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode != 0:
                    _run_tool(["mmd", "-i", path, folder])
            source = content
            if isinstance(content, (bytes, bytearray)):
                source = os.path.join(staging, "file")
                with open(source, "wb") as out:
                    out.write(content)
            _run_tool(["mcopy", "-o", "-i", path, source, "::/" + "/".join(parts)])


def read_fat_file(image, name):
    """The bytes of one file of a FAT image."""
    return _run_tool(["mcopy", "-i", image, "::/" + name.lstrip("/"), "-"])


def list_fat_root(image):
    """The names in the root folder of a FAT image (long names when present;
    folders end with '/')."""
    listing = _run_tool(["mdir", "-b", "-i", image, "::/"]).decode(errors="replace")
    return [line[len("::/"):] for line in listing.splitlines() if line.startswith("::/")]


def status_line(label, file_name):
    """A startup.nsh line that appends "label STATUS" to file_name (ASCII),
    STATUS being %lasterror%, the status of the command before it, as the
    shell writes it ("0x0", "0x8000000E")."""
    return "echo %s %%lasterror%% >>a %s" % (label, file_name)


def parse_statuses(text):
    """label -> status of a file written by status_line's lines; a label
    recorded twice keeps its last status."""
    statuses = {}
    for line in text.splitlines():
        label, _, status = line.strip().partition(" ")
        if label:
            statuses[label] = int(status, 16)
    return statuses


def script_lines(lines, shutdown=True):
    """The lines of startup.nsh: the caller's, then `reset -s` unless the boot
    is to end by the image's own shutdown."""
    return list(lines) + (["reset -s"] if shutdown else [])


def startup_script(lines, shutdown=True):
    """startup.nsh text of script_lines."""
    return "".join(line + "\r\n" for line in script_lines(lines, shutdown)).encode("ascii")


class BootResult:
    def __init__(self, raw, seconds, ending, exit_code, volumes, script=()):
        self.raw = raw
        self.script = list(script)  # the lines of startup.nsh
        self.output = clean_serial(raw)
        self.seconds = seconds
        self.ending = ending  # SHUTDOWN, TIMEOUT or SCRIPT_STOPPED
        self.exit_code = exit_code
        self.volumes = volumes

    @property
    def ok(self):
        """QEMU exited by itself within the time limit: the guest shut down
        (or reset, which -no-reboot turns into an exit as well)."""
        return self.ending == SHUTDOWN and self.exit_code == 0

    def lines(self):
        return self.output.split("\n")

    def script_output(self):
        """(line, printed lines) for each startup.nsh line the shell ran, in
        order. A prompt that shows the script's next line starts the next
        part; any other prompt (a shell that a command started shows its
        own) stays in the part of the command that started it."""
        parts = []
        pending = list(self.script)
        for line in self.lines():
            if pending and _PROMPT.match(line) and _PROMPT.sub("", line, count=1) == pending[0]:
                parts.append((pending.pop(0), []))
            elif parts:
                parts[-1][1].append(line)
        return parts

    def describe(self):
        """A failure report: how the boot ended, then the console output."""
        if self.ending == TIMEOUT:
            ending = "timed out after %.1f s" % self.seconds
        elif self.ending == SCRIPT_STOPPED:
            ending = "the shell stopped startup.nsh at an error after %.1f s" % self.seconds
        else:
            ending = "QEMU exited with %d after %.1f s" % (self.exit_code, self.seconds)
        return "%s; serial output:\n%s" % (ending, self.output)


def assign_shell_names(volumes):
    """Sets each volume's shell_name as the shell will map it, so that a
    startup script can be written before the boot."""
    ordered = [v for v in volumes if v.attach == "sata"] + [v for v in volumes if v.attach == "usb"]
    for index, volume in enumerate(ordered):
        volume.shell_name = "FS%d:" % index


def qemu_command(vars_path, volumes, memory_mib=256):
    command = [
        QEMU, "-machine", "q35,smm=on,accel=tcg",
        "-global", "driver=cfi.pflash01,property=secure,value=on",
        "-drive", "if=pflash,format=raw,unit=0,file=%s,readonly=on" % OVMF_CODE,
        "-drive", "if=pflash,format=raw,unit=1,file=%s" % vars_path,
        "-nographic", "-serial", "mon:stdio", "-no-reboot", "-m", str(memory_mib),
    ]
    if any(v.attach == "usb" for v in volumes):
        command += ["-device", "qemu-xhci,id=xhci"]
    sata_port = 0
    for index, volume in enumerate(volumes):
        drive = "vol%d" % index
        command += ["-drive", "file=%s,format=raw,if=none,id=%s" % (volume.image, drive)]
        if volume.attach == "sata":
            command += ["-device", "ide-hd,drive=%s,bus=ide.%d" % (drive, sata_port)]
            sata_port += 1
        else:
            command += ["-device", "usb-storage,drive=%s,bus=xhci.0,removable=on" % drive]
    if sata_port > AHCI_PORTS:
        raise ValueError("q35 has %d SATA ports, %d volumes ask for one" % (AHCI_PORTS, sata_port))
    return command


def _run(command, timeout, echo=None, keys=()):
    """Runs QEMU, presses a key at the shell's countdown, and collects the
    serial output until QEMU exits, the script stops at an error or the time
    limit passes. echo, when given, receives each chunk of serial bytes as it
    arrives (a live console); keys are further (text, key) presses, each made
    once when its text first appears."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    raw = bytearray()
    presses = [(COUNTDOWN_PROMPT, CONTINUE_KEY)] + list(keys)
    ending = SHUTDOWN
    try:
        while True:
            left = started + timeout - time.monotonic()
            if left <= 0:
                ending = TIMEOUT
                break
            ready, _, _ = select.select([process.stdout], [], [], min(left, 0.5))
            if not ready:
                continue
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            raw += chunk
            if echo is not None:
                echo(chunk)
            for press in [p for p in presses if p[0] in raw]:
                presses.remove(press)
                try:
                    process.stdin.write(press[1])
                    process.stdin.flush()
                except BrokenPipeError:
                    pass
            stopped_at = raw.find(SCRIPT_ERROR)
            if stopped_at >= 0 and b"\n" in raw[stopped_at:]:
                ending = SCRIPT_STOPPED
                break
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
        raw += process.stdout.read()
        process.stdout.close()
        process.stdin.close()
    return bytes(raw), time.monotonic() - started, ending, process.returncode


def boot(volumes, startup_lines, timeout=60, shutdown=True, workdir=None, memory_mib=256, echo=None, keys=()):
    """Boots the firmware once. The first volume is the boot volume and gets
    startup.nsh. Volume images stay in workdir (a fresh temporary folder when
    None) so the caller can read them back through the returned volumes."""
    if not volumes:
        raise ValueError("a boot needs at least one volume")
    if workdir is None:
        workdir = tempfile.mkdtemp(prefix="qemu-boot-")
    os.makedirs(workdir, exist_ok=True)
    script = startup_script(startup_lines, shutdown)
    for index, volume in enumerate(volumes):
        files = dict(volume.files)
        if index == 0:
            files["startup.nsh"] = script
        volume.image = os.path.join(workdir, "volume%d.img" % index)
        make_fat_image(volume.image, volume.size_mib, files, volume.label)
    assign_shell_names(volumes)
    vars_path = os.path.join(workdir, "vars.fd")
    shutil.copyfile(OVMF_VARS, vars_path)
    raw, seconds, ending, exit_code = _run(qemu_command(vars_path, volumes, memory_mib), timeout, echo, keys)
    return BootResult(raw, seconds, ending, exit_code, volumes, script_lines(startup_lines, shutdown))


def _file_argument(text):
    source, _, name = text.partition("=")
    return (name or os.path.basename(source)), source


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--file", action="append", default=[], type=_file_argument,
                        metavar="PATH[=NAME]", help="a host file for the boot volume")
    parser.add_argument("--usb-file", action="append", default=[], type=_file_argument,
                        metavar="PATH[=NAME]", help="a host file for a second volume, attached as USB")
    parser.add_argument("--startup", action="append", default=[], metavar="LINE",
                        help="a line of startup.nsh (repeat for more)")
    parser.add_argument("--no-shutdown", action="store_true",
                        help="do not end startup.nsh with `reset -s`")
    parser.add_argument("--timeout", type=float, default=60, help="seconds before the boot is killed")
    parser.add_argument("--fetch", action="append", default=[], metavar="NAME",
                        help="a file to copy back from the boot volume into --out")
    parser.add_argument("--out", help="folder for fetched files and volume images (default: a new one)")
    args = parser.parse_args(argv)

    missing = missing_emulator() + missing_tools()
    if missing:
        print("cannot boot: missing " + ", ".join(missing), file=sys.stderr)
        return 2
    volumes = [Volume(dict(args.file))]
    if args.usb_file:
        volumes.append(Volume(dict(args.usb_file), attach="usb"))
    out = args.out or tempfile.mkdtemp(prefix="qemu-boot-")
    result = boot(volumes, args.startup, args.timeout, not args.no_shutdown, workdir=out)
    sys.stdout.write(result.output)
    for name in args.fetch:
        with open(os.path.join(out, os.path.basename(name)), "wb") as fetched:
            fetched.write(volumes[0].read(name))
    print("\n-- boot %s in %.1f s (%s); volumes and fetched files in %s" %
          ("ended" if result.ok else "FAILED", result.seconds, result.ending, out), file=sys.stderr)
    return 0 if result.ok else 1


if __name__ == "__main__":
    sys.exit(main())
