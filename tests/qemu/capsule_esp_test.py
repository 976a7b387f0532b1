#!/usr/bin/env python3
"""A secure update in real firmware: updshell.efi hands a signed capsule to
simbios.efi on a secure platform that takes capsules from the ESP.

One boot. The boot volume (SATA, FS0:) holds simbios.efi, simctl.efi,
SIMBIOS\\ with the profile and the platform's ROM, and an old
\\EFI\\Orvanta\\pelmoxa.bin. The work volume (USB, FS1:) holds the shell host,
the capsule (updlaunch carrying updengine carrying the new image, signed by
sbsign with a key made for this run) and platform.ini with
[SecureUpdate] viaESP=1. startup.nsh runs `updshell CAPSULE.EFI`, records
%lasterror% and saves the simulated ROM and report.

Read back on the host: the capsule is on the SATA disk as
\\EFI\\Orvanta\\pelmoxa.bin, byte for byte; the ROM is untouched (no 15h, the
BIOS takes the capsule at the next boot); 48h came twice (query and
hand-over); the completion request is the one `updsim shell` sends on the
same files. updsim then goes on to the second boot and applies the capsule:
its ROM is the new image outside the ranges the update keeps.

Arguments: demo_setup.TEST_OPTIONS (`--help` lists them).
Exit status: 0 pass, 1 fail, 77 skipped (QEMU or OVMF not installed)."""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_setup  # noqa: E402
import run_qemu  # noqa: E402

BOOT_SECONDS = 300
BOOT_MIB = 80  # the ROM, its saved copy and the capsule
WORK_MIB = 48  # the capsule and the shell host

SHELL = "updshell.efi"
CAPSULE = "CAPSULE.EFI"
ESP_FILE = "EFI/Orvanta/pelmoxa.bin"
STATUS_FILE = "LASTERR.TXT"
COMPLETED = "Update Progress: Completed"
NEW_VERSION = "9.00.00"
CAPSULE_FLASH = 0x48
WRITE_BLOCK = 0x15


def make_key(workdir):
    """A signing key and certificate for this run only."""
    key = os.path.join(workdir, "capsule.key")
    cert = os.path.join(workdir, "capsule.crt")
    if not os.path.isfile(cert):
        demo_setup.run_tool(["openssl", "req", "-new", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
                             "-days", "3650", "-subj", "/CN=Capsule test signer", "-keyout", key, "-out", cert])
    return key, cert


def make_capsule(args, tools, inputs, ini, workdir):
    """updlaunch carrying updengine carrying the new image and the INI, of
    the efi-ia32-sim flavour, signed."""
    if shutil.which("sbsign") is None:
        raise demo_setup.SetupError("sbsign is not installed (Debian package sbsigntool)")
    unsigned = os.path.join(workdir, "capsule-unsigned.efi")
    signed = os.path.join(workdir, CAPSULE)
    demo_setup.run_tool([tools["upd-fixture"], "capsule", "--engine", os.path.join(args.sim_images, "updengine.efi"),
                         "--launcher", os.path.join(args.sim_images, "updlaunch.efi"), "--bios", inputs.new_image,
                         "--ini", ini, "--out", unsigned])
    key, cert = make_key(workdir)
    demo_setup.run_tool(["sbsign", "--key", key, "--cert", cert, "--output", signed, unsigned])
    return signed, cert


def via_esp_ini(base_ini, workdir):
    path = os.path.join(workdir, "platform.ini")
    with open(path, "wb") as out:
        out.write(demo_setup.read_file(base_ini).rstrip(b"\r\n") + b"\r\n\r\n[SecureUpdate]\r\nviaESP=1\r\n")
    return path


def boot(args, inputs, shell, capsule, ini):
    # A capsule of an earlier run on the ESP: replaced whole.
    boot_volume = demo_setup.boot_volume(args.sim_images, inputs, BOOT_MIB,
                                         {ESP_FILE: b"an earlier capsule\r\n" * 64})
    work = run_qemu.Volume({SHELL: shell, CAPSULE: capsule, "platform.ini": ini},
                           attach="usb", size_mib=WORK_MIB, label="UPDWORK")
    run_qemu.assign_shell_names([boot_volume, work])
    lines = [boot_volume.shell_name, "load simbios.efi", work.shell_name,
             "%s %s" % (SHELL, CAPSULE), run_qemu.status_line("capsule", STATUS_FILE),
             "%s\\simctl.efi save" % boot_volume.shell_name]
    result = run_qemu.boot([boot_volume, work], lines, timeout=BOOT_SECONDS,
                           workdir=os.path.join(args.workdir, "boot"), memory_mib=demo_setup.GUEST_MIB)
    return result, boot_volume, work


def run_updsim(args, profile, inputs, shell, capsule, ini, cert):
    """updsim shell on the same files, with a SATA volume as the ESP: the
    first boot hands the capsule over, the second applies it."""
    root = os.path.join(args.workdir, "updsim")
    shutil.rmtree(root, ignore_errors=True)
    work = os.path.join(root, "work")
    esp = os.path.join(root, "esp")
    os.makedirs(work)
    os.makedirs(os.path.join(esp, "EFI"))
    for name, source in ((SHELL, shell), (CAPSULE, capsule), ("platform.ini", ini)):
        shutil.copyfile(source, os.path.join(work, name))
    out_rom = os.path.join(root, "out.bin")
    report = os.path.join(root, "report.json")
    done = subprocess.run([args.updsim, "shell", "--profile", profile.path, "--rom", inputs.old_rom,
                           "--out-rom", out_rom, "--report", report, "--capsule-cert", cert,
                           "--volume", work + ",usb", "--volume", esp + ",sata",
                           os.path.join(work, SHELL), "--", CAPSULE],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    outputs = {"status": done.returncode, "stderr": done.stderr.decode(errors="replace")}
    if os.path.isfile(report):
        with open(report) as source:
            outputs["report"] = json.load(source)
        outputs["rom"] = demo_setup.read_file(out_rom)
    esp_file = os.path.join(esp, *ESP_FILE.split("/"))
    outputs["esp"] = demo_setup.read_file(esp_file) if os.path.isfile(esp_file) else None
    return outputs


def run(args):
    tools = {"upd-fixture": args.upd_fixture, "parcelor": args.parcelor, "simbios-profile": args.simbios_profile}
    profile = demo_setup.Profile(args.profile)
    inputs = demo_setup.make_inputs(args.workdir, tools, profile)
    # The platform checks the model name and refuses an older version: the
    # new image is the platform's model at a later version.
    demo_setup.make_bios(tools, profile, inputs.new_image, profile.model, NEW_VERSION, demo_setup.NEW_SEED)
    ini = via_esp_ini(args.ini, args.workdir)
    capsule, cert = make_capsule(args, tools, inputs, args.ini, args.workdir)
    shell = demo_setup.make_shell_host(inputs, tools, args.sim_images, "efi-ia32-sim")
    result, boot_volume, work = boot(args, inputs, shell, capsule, ini)
    print("boot took %.1f s" % result.seconds)

    failures = []
    if not result.ok:
        failures.append("the boot did not end by the guest's shutdown")
    status_text = demo_setup.read_back(work, STATUS_FILE, failures) or b""
    statuses = run_qemu.parse_statuses(status_text.decode("ascii", "replace"))
    if statuses.get("capsule") != demo_setup.EFI_SUCCESS:
        failures.append("updshell: %%lasterror%% is %s, not 0" % statuses.get("capsule"))
    output = result.script_output()
    if not any(COMPLETED in line for _, lines in output for line in lines):
        failures.append("the console does not show %r" % COMPLETED)
    capsule_bytes = demo_setup.read_file(capsule)
    on_esp = demo_setup.read_back(boot_volume, ESP_FILE, failures)
    if on_esp is not None and on_esp != capsule_bytes:
        failures.append("%s on the SATA disk is not the capsule (%d bytes, the capsule %d)" %
                        (ESP_FILE, len(on_esp), len(capsule_bytes)))
    old = demo_setup.read_file(inputs.old_rom)
    rom = demo_setup.read_back(boot_volume, demo_setup.ROM_OUT, failures)
    if rom is not None and rom != old:
        failures.append("the ROM changed in the boot that handed the capsule over")
    text = demo_setup.read_back(boot_volume, demo_setup.REPORT, failures)
    report = demo_setup.parse_report(text.decode("ascii", "replace")) if text is not None else {}
    if demo_setup.calls(report, CAPSULE_FLASH) != 2:
        failures.append("48h came %d times, not twice (query, hand-over)" % demo_setup.calls(report, CAPSULE_FLASH))
    if demo_setup.calls(report, WRITE_BLOCK) != 0:
        failures.append("%d blocks were written through 15h" % demo_setup.calls(report, WRITE_BLOCK))

    rehearsal = run_updsim(args, profile, inputs, shell, capsule, ini, cert)
    if rehearsal["status"] != 0 or "report" not in rehearsal:
        failures.append("updsim exited with %d: %s" % (rehearsal["status"], rehearsal["stderr"]))
    else:
        first = [(c["subCode"], c["action"], c["status"]) for c in rehearsal["report"]["completion"] or []]
        if first != demo_setup.completions(report):
            failures.append("the completion requests differ: firmware %s, updsim %s" %
                            (demo_setup.completions(report), first))
        if rehearsal["esp"] != capsule_bytes:
            failures.append("updsim's ESP copy is not the capsule")
        capsule_report = rehearsal["report"].get("capsule") or {}
        if not capsule_report.get("applied"):
            failures.append("updsim did not apply the capsule at the second boot: %s" % capsule_report)
        elif rehearsal["rom"] != demo_setup.expected_rom(profile, old, demo_setup.read_file(inputs.new_image)):
            failures.append("after updsim's second boot the ROM is not the new image outside the kept ranges")
    if failures:
        print(result.describe())
    return failures


def main(argv=None):
    return demo_setup.test_main(argv, __doc__.split("\n\n")[0], "the capsule ESP test", run)


if __name__ == "__main__":
    sys.exit(main())
