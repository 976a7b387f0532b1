#!/usr/bin/env python3
"""The embedded update end to end in real firmware, the set-up of `make demo`
without the live console.

1. The efi-ia32-sim package on simbios.efi: the launcher returns
   EFI_SUCCESS, the ROM read back equals the new image outside the ranges
   the update keeps (protected, private, and the NV storage of a platform
   with secure boot, as OVMF is) and the old ROM inside them, and the BIOS
   received a reboot request.
2. The efi-ia32 package (the product, whose SMIs go to the real port) with
   the same firmware and volume: the handshake gets no answer, the launcher
   says "Error: Update BIOS Failed!" and returns an error, the ROM is as it
   was.
3. `updsim launch` on the package, profile and ROM of step 1 makes the same
   ROM, byte for byte.

usage: embedded_update_test.py --upd-fixture EXE --parcelor EXE
           --simbios-profile EXE --updsim EXE --sim-images DIR --images DIR
           --profile JSON --ini FILE --workdir DIR
Exit status: 0 pass, 1 fail, 77 skipped (QEMU or OVMF not installed)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_setup  # noqa: E402
import run_qemu  # noqa: E402

# A boot with the whole 16 MiB update takes about 40 s, a minute on a busy
# machine; the limit only stops a hung boot.
BOOT_SECONDS = 150

COMPLETION_ACTION_REBOOT = 2
HANDSHAKE = 0x10
FAILED_LINE = "Error: Update BIOS Failed!"


def check_simulated(profile, inputs, run, failures):
    """Step 1: the update in firmware through simbios.efi."""
    if not run.result.ok:
        failures.append("the boot did not end by the guest's shutdown")
    if run.status != demo_setup.EFI_SUCCESS:
        failures.append("the launcher returned %s, not EFI_SUCCESS" %
                        ("nothing" if run.status is None else "0x%X" % run.status))
    failures.extend("%s is missing on the volume" % name for name in run.missing)
    if run.rom_out is None:
        return
    old = demo_setup.read_file(inputs.old_rom)
    new = demo_setup.read_file(inputs.new_image)
    for kind, (start, end) in profile.kept_ranges():
        if run.rom_out[start:end] != old[start:end]:
            failures.append("the %s range 0x%X-0x%X of the ROM was written" % (kind, start, end))
    expected = demo_setup.expected_rom(profile, old, new)
    if run.rom_out != expected:
        differ = [hex(o) for o, s in profile.blocks if run.rom_out[o:o + s] != expected[o:o + s]]
        failures.append("ROMOUT.BIN differs from the expected ROM in the blocks at %s" % ", ".join(differ[:16]))
    actions = [action for _, action, _ in demo_setup.completions(run.report or {})]
    if actions != [COMPLETION_ACTION_REBOOT]:
        failures.append("the completion actions the BIOS received are %s, not one reboot (%d); report: %s" %
                        (actions, COMPLETION_ACTION_REBOOT, run.report))


def check_production(inputs, run, failures):
    """Step 2: the product's real SMI trigger in the same firmware."""
    if not run.result.ok:
        failures.append("production package: the boot did not end by the guest's shutdown")
    if FAILED_LINE not in run.result.lines():
        failures.append("production package: no console line %r" % FAILED_LINE)
    if run.status in (None, demo_setup.EFI_SUCCESS):
        failures.append("production package: the launcher returned %s, not an error" % run.status)
    if run.report is None:
        failures.append("production package: no REPORT.TXT")
    elif demo_setup.calls(run.report, HANDSHAKE) != 0:
        failures.append("production package: its SMIs reached simbios.efi: %s" % run.report)
    if run.rom_out is None:
        failures.append("production package: no ROMOUT.BIN")
    elif run.rom_out != demo_setup.read_file(inputs.old_rom):
        failures.append("production package: the ROM changed")


def check_updsim(args, profile, inputs, package, simulated, workdir, failures):
    """Step 3: the host rehearsal of the same package."""
    if not os.path.isfile(args.updsim):
        failures.append("updsim is not built (%s)" % args.updsim)
        return
    done, rom = demo_setup.run_updsim(args.updsim, profile, inputs, package, workdir)
    if done.returncode != 0:
        failures.append("updsim exited with %d: %s" % (done.returncode, done.stderr.decode(errors="replace")))
    if rom is None:
        failures.append("updsim wrote no ROM")
    elif simulated.rom_out is not None and rom != simulated.rom_out:
        failures.append("updsim's ROM differs from the ROM the firmware run left")


def run(args):
    tools = {"upd-fixture": args.upd_fixture, "parcelor": args.parcelor, "simbios-profile": args.simbios_profile}
    profile = demo_setup.Profile(args.profile)
    inputs = demo_setup.make_inputs(args.workdir, tools, profile)
    failures = []

    # The same package file goes to QEMU and to updsim: the driver logic of
    # both flavours is one source, and updsim runs its host build whatever
    # flavour the file came from, so the inputs are exactly the same bytes.
    package = demo_setup.make_package(inputs, tools, args.sim_images, args.ini, "efi-ia32-sim")
    simulated = demo_setup.boot_update(inputs, package, args.sim_images, os.path.join(args.workdir, "boot-sim"),
                                       BOOT_SECONDS)
    check_simulated(profile, inputs, simulated, failures)
    print("efi-ia32-sim boot took %.1f s" % simulated.result.seconds)
    if failures:
        print(simulated.result.describe())

    production = demo_setup.make_package(inputs, tools, args.images, args.ini, "efi-ia32")
    before = len(failures)
    real = demo_setup.boot_update(inputs, production, args.sim_images, os.path.join(args.workdir, "boot-real"),
                                  BOOT_SECONDS)
    check_production(inputs, real, failures)
    print("efi-ia32 boot took %.1f s" % real.result.seconds)
    if len(failures) > before:
        print(real.result.describe())

    check_updsim(args, profile, inputs, package, simulated, args.workdir, failures)
    return failures


def main(argv=None):
    return demo_setup.test_main(argv, __doc__.split("\n\n")[0], "the embedded update test", run)


if __name__ == "__main__":
    sys.exit(main())
