#!/usr/bin/env python3
"""Fails when product code includes anything but our own headers and the
compiler's freestanding C headers. Product code runs inside firmware, where
no C++ standard library or libc exists."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]

# Folders whose code goes into the IA-32 images (or into simbios.efi).
PRODUCT = ["uefi", "base", "hw/x86", "hw/efi-sim", "sim/bios", "sim/efi", "tests/qemu/images", "launcher", "driver", "shellhost"]
# Host-only parts inside those folders.
HOST_ONLY = ["sim/bios/host"]
FREESTANDING = {"stddef.h", "stdint.h", "stdarg.h", "stdbool.h", "limits.h", "float.h", "iso646.h",
                "stdalign.h", "stdnoreturn.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def main() -> int:
    bad = []
    scanned = 0
    for folder in PRODUCT:
        base = ROOT / folder
        if not base.exists():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in (".h", ".hpp", ".c", ".cpp", ".inc"):
                continue
            rel = path.relative_to(ROOT).as_posix()
            if any(rel.startswith(h + "/") for h in HOST_ONLY):
                continue
            scanned += 1
            for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, name = m.groups()
                if kind == "<" and name not in FREESTANDING:
                    bad.append(f"{rel}:{n}: includes <{name}>")
                if kind == '"' and not (ROOT / name).exists() and not (path.parent / name).exists():
                    bad.append(f"{rel}:{n}: includes \"{name}\", which is not a project header")
    if scanned == 0:
        print("no product sources found under", ROOT)
        return 1
    for b in bad:
        print(b)
    print(f"{scanned} product files scanned, {len(bad)} forbidden includes")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
