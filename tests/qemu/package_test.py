#!/usr/bin/env python3
"""Packages in real firmware: updshell.efi packages made by `parcelor package`
pick their image by [MULTI_FD] conditions that read the real machine.

One boot. The boot volume (SATA, FS0:) holds simbios.efi, simctl.efi and
SIMBIOS\\ with the profile and the platform's ROM. The work volume (USB,
FS1:) holds two packages, each carrying two BIOS images and an INI pack:

- PKGPCI.efi: FD#01 asks PCI 00:00.0 register 0 for a device QEMU's q35 host
  bridge is not (IMGA.BIN), FD#02 for the one it is, 29C0h of vendor 8086h
  (IMGB.BIN);
- PKGMEM.efi: FD#01 asks the dword at physical FFFFFFF0h (the top of the
  firmware's flash, the reset vector) for a value it does not hold
  (IMGB.BIN), FD#02 for the value it holds (IMGC.BIN), read from the
  firmware file on the host.

startup.nsh runs PKGPCI.efi, saves the ROM, runs PKGMEM.efi, saves the ROM,
then `PKGPCI.efi -extrFD`, which writes both packed images to PKGPCI_FD\\.
Read back on the host: each ROM is the matching image outside the ranges
the update keeps, and the extracted images equal the packed ones. Then
`updsim shell` runs PKGPCI.efi on a profile whose machine facts name the
same host bridge, and ends with the same ROM.

Arguments: demo_setup.TEST_OPTIONS (`--help` lists them).
Exit status: 0 pass, 1 fail, 77 skipped (QEMU or OVMF not installed)."""

import json
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_setup  # noqa: E402
import run_qemu  # noqa: E402

BOOT_SECONDS = 480
BOOT_MIB = 64  # the ROM and two saved copies
WORK_MIB = 96  # two packages of two images, the extracted images

STATUS_FILE = "LASTERR.TXT"
Q35_HOST_BRIDGE = 0x29C08086  # device 29C0h, vendor 8086h at 00:00.0 register 0
RESET_VECTOR = 0xFFFFFFF0
IMAGES = {"IMGA.BIN": ("3.00.00", 3), "IMGB.BIN": ("4.00.00", 4), "IMGC.BIN": ("5.00.00", 5)}


def multi_fd_ini(base_ini, entries):
    lines = ["[MULTI_FD]", "Flag=1"] + ["FD#%02d=%s" % (i + 1, entry) for i, entry in enumerate(entries)]
    return demo_setup.read_file(base_ini).rstrip(b"\r\n") + b"\r\n\r\n" + "\r\n".join(lines).encode("ascii") + b"\r\n"


def reset_vector_dword():
    """The dword the guest reads at FFFFFFF0h: the last 16 bytes of the
    firmware code volume, which QEMU maps to end at 4 GiB."""
    code = demo_setup.read_file(run_qemu.OVMF_CODE)
    return struct.unpack_from("<I", code, len(code) - 16)[0]


def make_package(args, tools, shell, workdir, name, ini_text, images, permit=None):
    ini = os.path.join(workdir, name + ".ini")
    with open(ini, "wb") as out:
        out.write(ini_text)
    package = os.path.join(workdir, name + ".efi")
    command = [tools["parcelor"], "package", "--shell", shell, "--ini", ini]
    for image_name, path in images:
        command += ["--bios", "%s=%s" % (image_name, path)]
    if permit is not None:
        command += ["--permit", permit]
    demo_setup.run_tool(command + ["-o", package])
    return package


def boot(args, inputs, work_files):
    boot_volume = demo_setup.boot_volume(args.sim_images, inputs, BOOT_MIB)
    work = run_qemu.Volume(work_files, attach="usb", size_mib=WORK_MIB, label="UPDWORK")
    run_qemu.assign_shell_names([boot_volume, work])
    save = lambda saved_as: [  # noqa: E731
        "%s\\simctl.efi save" % boot_volume.shell_name,
        "mv %s\\SIMBIOS\\ROMOUT.BIN %s\\SIMBIOS\\%s.ROM" % (boot_volume.shell_name, boot_volume.shell_name, saved_as)]
    lines = [boot_volume.shell_name, "load simbios.efi", work.shell_name,
             "PKGPCI.efi", run_qemu.status_line("pci", STATUS_FILE)] + save("PCI") + [
             "PKGMEM.efi", run_qemu.status_line("mem", STATUS_FILE)] + save("MEM") + [
             "PKGPCI.efi -extrFD", run_qemu.status_line("extract", STATUS_FILE)]
    result = run_qemu.boot([boot_volume, work], lines, timeout=BOOT_SECONDS,
                           workdir=os.path.join(args.workdir, "boot"), memory_mib=demo_setup.GUEST_MIB)
    return result, boot_volume, work


def run_updsim(args, profile, rom, package, workdir):
    """updsim shell on PKGPCI.efi, with the q35 host bridge as a machine fact."""
    root = os.path.join(workdir, "updsim")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    shutil.copyfile(package, os.path.join(root, "PKGPCI.efi"))
    profile_json = os.path.join(workdir, "q35-profile.json")
    with open(profile_json, "w") as out:
        json.dump({"base": os.path.abspath(profile.path), "name": "q35-host-bridge",
                   "machine": {"pci": [{"bus": 0, "device": 0, "function": 0, "offset": 0,
                                        "value": "0x%08X" % Q35_HOST_BRIDGE}]}}, out)
    out_rom = os.path.join(workdir, "updsim-rom.bin")
    if os.path.exists(out_rom):
        os.remove(out_rom)
    done = subprocess.run([args.updsim, "shell", "--profile", profile_json, "--rom", rom, "--out-rom", out_rom,
                           "--volume", root + ",usb", os.path.join(root, "PKGPCI.efi")],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done, demo_setup.read_file(out_rom) if os.path.isfile(out_rom) else None


def run(args):
    tools = {"upd-fixture": args.upd_fixture, "parcelor": args.parcelor, "simbios-profile": args.simbios_profile}
    profile = demo_setup.Profile(args.profile)
    inputs = demo_setup.make_inputs(args.workdir, tools, profile)
    images = {}
    for name, (version, seed) in IMAGES.items():
        path = os.path.join(args.workdir, name)
        demo_setup.make_bios(tools, profile, path, profile.model, version, seed)
        images[name] = path
    shell = demo_setup.make_shell_host(inputs, tools, args.sim_images, "efi-ia32-sim")
    wrong_bridge = (Q35_HOST_BRIDGE + 0x10000) & 0xFFFFFFFF
    pci = make_package(args, tools, shell, args.workdir, "PKGPCI", multi_fd_ini(args.ini, [
        "PCI,0,0,0,0,FFFFFFFF,%08X,IMGA.BIN" % wrong_bridge,
        "PCI,0,0,0,0,FFFFFFFF,%08X,IMGB.BIN" % Q35_HOST_BRIDGE]),
        [("IMGA.BIN", images["IMGA.BIN"]), ("IMGB.BIN", images["IMGB.BIN"])], permit="-extrFD")
    vector = reset_vector_dword()
    mem = make_package(args, tools, shell, args.workdir, "PKGMEM", multi_fd_ini(args.ini, [
        "MEMORY,%08X,FFFFFFFF,%08X,IMGB.BIN" % (RESET_VECTOR, vector ^ 0x01010101),
        "MEMORY,%08X,FFFFFFFF,%08X,IMGC.BIN" % (RESET_VECTOR, vector)]),
        [("IMGB.BIN", images["IMGB.BIN"]), ("IMGC.BIN", images["IMGC.BIN"])])
    result, boot_volume, work = boot(args, inputs, {"PKGPCI.efi": pci, "PKGMEM.efi": mem})
    print("boot took %.1f s" % result.seconds)

    failures = []
    if not result.ok:
        failures.append("the boot did not end by the guest's shutdown")
    status_text = demo_setup.read_back(work, STATUS_FILE, failures) or b""
    statuses = run_qemu.parse_statuses(status_text.decode("ascii", "replace"))
    for label in ("pci", "mem", "extract"):
        if statuses.get(label) != demo_setup.EFI_SUCCESS:
            failures.append("%s: %%lasterror%% is %s, not 0" % (label, statuses.get(label)))
    old = demo_setup.read_file(inputs.old_rom)
    image = {name: demo_setup.read_file(path) for name, path in images.items()}
    after_pci = demo_setup.read_back(boot_volume, "SIMBIOS/PCI.ROM", failures)
    after_mem = demo_setup.read_back(boot_volume, "SIMBIOS/MEM.ROM", failures)
    if after_pci is not None and after_pci != demo_setup.expected_rom(profile, old, image["IMGB.BIN"]):
        failures.append("PKGPCI.efi did not flash IMGB.BIN, the image of the host bridge q35 has")
    if after_pci is not None and after_mem is not None and \
            after_mem != demo_setup.expected_rom(profile, after_pci, image["IMGC.BIN"]):
        failures.append("PKGMEM.efi did not flash IMGC.BIN, the image of the reset vector's dword")
    for name in ("IMGA.BIN", "IMGB.BIN"):
        extracted = demo_setup.read_back(work, "PKGPCI_FD/" + name, failures)
        if extracted is not None and extracted != image[name]:
            failures.append("-extrFD wrote PKGPCI_FD\\%s, which is not the packed image" % name)

    done, rom = run_updsim(args, profile, inputs.old_rom, pci, args.workdir)
    if done.returncode != 0 or rom is None:
        failures.append("updsim exited with %d: %s" % (done.returncode, done.stderr.decode(errors="replace")))
    elif after_pci is not None and rom != after_pci:
        failures.append("updsim's ROM differs from the ROM the firmware run of PKGPCI.efi left")
    if failures:
        print(result.describe())
    return failures


def main(argv=None):
    return demo_setup.test_main(argv, __doc__.split("\n\n")[0], "the package test", run)


if __name__ == "__main__":
    sys.exit(main())
