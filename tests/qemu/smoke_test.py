#!/usr/bin/env python3
"""Boots smoke.efi on the IA-32 firmware and checks what it printed and the
file it wrote. The image sits on a USB volume while startup.nsh comes from
the SATA boot volume, so the test also shows that an image finds its own
volume through its Loaded Image protocol, and that USB storage works.

usage: smoke_test.py SMOKE_EFI [WORKDIR]
Exit status: 0 pass, 1 fail, 77 skipped (QEMU or OVMF not installed)."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_qemu  # noqa: E402

# A boot takes about 5 s alone and about 12 s on a machine busy with other
# tests; the limit only stops a hung boot.
BOOT_SECONDS = 40

DIVIDEND, DIVISOR = 0xFEDCBA9876543210, 0x12345
SIGNED_DIVIDEND, SIGNED_DIVISOR = -0x0123456789ABCDEF, 1000


def truncating_division(dividend, divisor):
    """C's / and % on signed values: the quotient rounds toward zero."""
    quotient = abs(dividend) // abs(divisor)
    if (dividend < 0) != (divisor < 0):
        quotient = -quotient
    return quotient, dividend - quotient * divisor


def expected_line():
    signed_q, signed_r = truncating_division(SIGNED_DIVIDEND, SIGNED_DIVISOR)
    return ("smoke: 32-bit image, 0x%X / 0x%x = %d remainder %d, %d / %d = %d remainder %d" %
            (DIVIDEND, DIVISOR, DIVIDEND // DIVISOR, DIVIDEND % DIVISOR,
             SIGNED_DIVIDEND, SIGNED_DIVISOR, signed_q, signed_r))


def expected_file():
    signed_q, signed_r = truncating_division(SIGNED_DIVIDEND, SIGNED_DIVISOR)
    return ("smoke.efi wrote this file\r\nquotient %d remainder %d\r\nsigned %d remainder %d\r\n" %
            (DIVIDEND // DIVISOR, DIVIDEND % DIVISOR, signed_q, signed_r)).encode("ascii")


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 1
    image = argv[1]
    status = run_qemu.cannot_boot_status("the QEMU smoke test")
    if status is not None:
        return status
    if not os.path.isfile(image):
        print("FAIL: %s does not exist: build the efi-ia32 flavour first" % image)
        return 1
    if len(argv) > 2:
        print("volumes kept in " + argv[2])
        return check(image, argv[2])
    with tempfile.TemporaryDirectory(prefix="qemu-smoke-") as workdir:
        return check(image, workdir)


def check(image, workdir):
    boot_volume = run_qemu.Volume()
    usb_volume = run_qemu.Volume({"smoke.efi": image}, attach="usb")
    run_qemu.assign_shell_names([boot_volume, usb_volume])
    result = run_qemu.boot([boot_volume, usb_volume],
                           [usb_volume.shell_name, "smoke.efi", "echo smoke.efi returned"],
                           timeout=BOOT_SECONDS, shutdown=False, workdir=workdir)
    failures = []
    if not result.ok:
        failures.append("the boot did not end by the guest's shutdown")
    if "smoke.efi returned" in result.output:
        failures.append("smoke.efi returned to the shell instead of shutting the machine down")
    if expected_line() not in result.lines():
        failures.append("no console line %r" % expected_line())
    if "smoke: SMOKE.TXT written: Success" not in result.lines():
        failures.append("smoke.efi did not report SMOKE.TXT written")
    if "SMOKE.TXT" not in usb_volume.names():
        failures.append("SMOKE.TXT is not on the image's own (USB) volume: %s" % usb_volume.names())
    elif usb_volume.read("SMOKE.TXT") != expected_file():
        failures.append("SMOKE.TXT holds %r, expected %r" % (usb_volume.read("SMOKE.TXT"), expected_file()))
    if "SMOKE.TXT" in boot_volume.names():
        failures.append("SMOKE.TXT was written to the boot volume, not the image's own")

    print("boot took %.1f s" % result.seconds)
    if failures:
        for failure in failures:
            print("FAIL: " + failure)
        print(result.describe())
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
