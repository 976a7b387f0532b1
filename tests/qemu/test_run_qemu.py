#!/usr/bin/env python3
"""The harness pieces that need no firmware: serial clean-up, startup.nsh,
FAT volumes and the QEMU command line."""

import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest
import unittest.mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_qemu  # noqa: E402


class CleanSerial(unittest.TestCase):
    CASES = [
        # (what the serial line carried, the text the tests compare)
        (b"Shell> echo hi\r\nhi\r\n", "Shell> echo hi\nhi\n"),
        (b"\x1b[1m\x1b[33m\x1b[40mShell> \x1b[0m\x1b[37m\x1b[40mls\r\n", "Shell> ls\n"),
        (b"\x1b[2J\x1b[01;01H\x1b[=3h\x1b[2J\x1b[01;01HBdsDxe: x\r\n", "BdsDxe: x\n"),
        (b"\x1b[07;01HPress ESC in 5\x1b[07;01HPress ESC in 4\r\n", "Press ESC in 5Press ESC in 4\n"),
        (b"half\rwritten\r\r\n", "halfwritten\n"),
        (b"bad \xff byte\r\n", "bad \ufffd byte\n"),
        (b"\x1bcreset", "reset"),
    ]

    def test_table(self):
        for raw, text in self.CASES:
            with self.subTest(raw=raw):
                self.assertEqual(run_qemu.clean_serial(raw), text)


class StartupScript(unittest.TestCase):
    def test_lines_end_with_crlf_and_shutdown_is_appended(self):
        self.assertEqual(run_qemu.startup_script(["fs0:", "smoke.efi"]),
                         b"fs0:\r\nsmoke.efi\r\nreset -s\r\n")

    def test_lines_as_the_shell_runs_them(self):
        self.assertEqual(run_qemu.script_lines(["fs0:"]), ["fs0:", "reset -s"])
        self.assertEqual(run_qemu.script_lines(["fs0:"], shutdown=False), ["fs0:"])

    def test_image_may_end_the_boot_itself(self):
        self.assertEqual(run_qemu.startup_script(["smoke.efi"], shutdown=False), b"smoke.efi\r\n")


class ScriptOutput(unittest.TestCase):
    SCRIPT = ["fs1:", "tool.efi -x", "cd SUB", "tool.efi -x", "reset -s"]
    SERIAL = (b"Shell> fs1:\r\nFS1:\\> tool.efi -x\r\nfirst\r\nUEFI Interactive Shell v2.2\r\n"
              b"FS1:\\> inner.efi\r\ninner says\r\nlast\r\nFS1:\\> cd SUB\r\nFS1:\\SUB\\> tool.efi -x\r\n"
              b"later run\r\nFS1:\\SUB\\> reset -s\r\nReset with <null string> (0 bytes)\r\n")

    def parts(self, serial=SERIAL):
        return run_qemu.BootResult(serial, 1.0, run_qemu.SHUTDOWN, 0, [], self.SCRIPT).script_output()

    def test_each_line_gets_what_it_printed_and_inner_prompts_stay_with_it(self):
        self.assertEqual(self.parts(), [
            ("fs1:", []),
            ("tool.efi -x", ["first", "UEFI Interactive Shell v2.2", "FS1:\\> inner.efi", "inner says", "last"]),
            ("cd SUB", []),
            ("tool.efi -x", ["later run"]),
            ("reset -s", ["Reset with <null string> (0 bytes)", ""]),
        ])

    def test_lines_the_shell_never_reached_are_left_out(self):
        self.assertEqual([line for line, _ in self.parts(b"Shell> fs1:\r\nFS1:\\> tool.efi -x\r\nhangs")],
                         ["fs1:", "tool.efi -x"])


class Statuses(unittest.TestCase):
    def test_line_appends_the_last_status_as_ascii(self):
        self.assertEqual(run_qemu.status_line("update", "LASTERR.TXT"), "echo update %lasterror% >>a LASTERR.TXT")

    def test_parse_as_the_shell_writes_them(self):
        self.assertEqual(run_qemu.parse_statuses("pw 0x0\r\ng 0x8000000E\r\npw 0x3\r\n\r\n"),
                         {"pw": 3, "g": 0x8000000E})


@unittest.skipIf(run_qemu.missing_tools(), "mtools or dosfstools missing")
class FatImage(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="fat-test-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.image = os.path.join(self.folder, "v.img")

    def test_files_and_folders_read_back_exactly(self):
        host_file = os.path.join(self.folder, "host.bin")
        payload = bytes(range(256)) * 40
        with open(host_file, "wb") as out:
            out.write(payload)
        run_qemu.make_fat_image(self.image, 4, {
            "EFI/BOOT/readme.txt": b"nested\r\n",
            "EFI/tool.efi": host_file,
            "LongFileName.txt": b"",
        })
        self.assertEqual(run_qemu.read_fat_file(self.image, "EFI/BOOT/readme.txt"), b"nested\r\n")
        self.assertEqual(run_qemu.read_fat_file(self.image, "/EFI/tool.efi"), payload)
        self.assertEqual(run_qemu.read_fat_file(self.image, "LongFileName.txt"), b"")
        self.assertEqual(sorted(run_qemu.list_fat_root(self.image)), ["EFI/", "LongFileName.txt"])

    def test_missing_file_is_an_error(self):
        run_qemu.make_fat_image(self.image, 4, {})
        with self.assertRaisesRegex(RuntimeError, "mcopy"):
            run_qemu.read_fat_file(self.image, "NOPE.TXT")


class QemuCommand(unittest.TestCase):
    def test_sata_ports_in_order_and_usb_behind_xhci(self):
        volumes = [run_qemu.Volume(), run_qemu.Volume(attach="usb"), run_qemu.Volume()]
        for index, volume in enumerate(volumes):
            volume.image = "v%d.img" % index
        command = " ".join(run_qemu.qemu_command("vars.fd", volumes))
        self.assertIn("-device ide-hd,drive=vol0,bus=ide.0", command)
        self.assertIn("-device ide-hd,drive=vol2,bus=ide.1", command)
        self.assertIn("-device qemu-xhci,id=xhci", command)
        self.assertIn("-device usb-storage,drive=vol1,bus=xhci.0", command)
        self.assertIn("file=vars.fd", command)
        self.assertIn("file=%s,readonly=on" % run_qemu.OVMF_CODE, command)

    def test_no_xhci_without_usb_volumes(self):
        volume = run_qemu.Volume()
        volume.image = "v.img"
        self.assertNotIn("qemu-xhci", run_qemu.qemu_command("vars.fd", [volume]))

    def test_shell_maps_sata_before_usb(self):
        volumes = [run_qemu.Volume(attach="usb"), run_qemu.Volume(), run_qemu.Volume(attach="usb")]
        run_qemu.assign_shell_names(volumes)
        self.assertEqual([v.shell_name for v in volumes], ["FS1:", "FS0:", "FS2:"])

    def test_unknown_attachment_is_refused(self):
        with self.assertRaises(ValueError):
            run_qemu.Volume(attach="nvme")


class CannotBootStatus(unittest.TestCase):
    CASES = [
        # (what the machine lacks, the status a test returns)
        ((run_qemu.QEMU,), run_qemu.SKIPPED),
        ((run_qemu.QEMU, "mcopy"), run_qemu.SKIPPED),
        (("mcopy",), 1),
        ((), None),
    ]

    def test_table(self):
        for lacking, status in self.CASES:
            with self.subTest(lacking=lacking), \
                    unittest.mock.patch.object(run_qemu.shutil, "which",
                                               lambda name, lacking=lacking: None if name in lacking else name), \
                    unittest.mock.patch.object(run_qemu.os.path, "isfile", lambda path: True), \
                    contextlib.redirect_stdout(io.StringIO()) as said:
                self.assertEqual(run_qemu.cannot_boot_status("the test"), status)
                self.assertEqual(said.getvalue() == "", status is None)


if __name__ == "__main__":
    unittest.main()
