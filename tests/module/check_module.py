#!/usr/bin/env python3
"""Checks the built Windows module and tool.

Tolvanex.dll: the expected machine, exactly one export (Mp3ReportAI at
ordinal 1), imports of system DLLs only, and the version resource.
tolvanex.exe: the same machine and system imports only (the library is linked in).
"""
import argparse
import re
import sys

import pefile

MACHINES = {"x86_64": 0x8664, "AMD64": 0x8664, "i686": 0x14C, "x86": 0x14C}
# The C runtime and the Windows API itself; nothing a host would have to ship.
SYSTEM_DLL = re.compile(r"^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$", re.I)


def check(failures, condition, message):
    if not condition:
        failures.append(message)


def check_image(failures, pe, name, machine, own=()):
    check(failures, pe.FILE_HEADER.Machine == MACHINES[machine],
          f"{name}: machine {pe.FILE_HEADER.Machine:#x}, expected {machine}")
    imports = [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    foreign = [dll for dll in imports if not SYSTEM_DLL.match(dll) and dll not in own]
    check(failures, not foreign, f"{name}: imports non-system DLLs {foreign}")


def version_strings(pe):
    strings = {}
    translations = []
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[(table.LangID.decode(), key.decode())] = value.decode()
            for var in getattr(entry, "Var", []):
                translations.extend(value for key, value in var.entry.items() if key == b"Translation")
    return strings, translations


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("dll")
    parser.add_argument("exe", nargs="?", help="the tool, when it is built")
    args = parser.parse_args()
    failures = []

    dll = pefile.PE(args.dll)
    check_image(failures, dll, "DLL", args.machine)
    check(failures, dll.is_dll(), "DLL: not a DLL image")
    exports = [(symbol.ordinal, symbol.name.decode() if symbol.name else None)
               for symbol in getattr(dll, "DIRECTORY_ENTRY_EXPORT").symbols]
    check(failures, exports == [(1, "Mp3ReportAI")], f"DLL exports {exports}")

    version = tuple(int(part) for part in args.version.split("."))
    fixed = dll.VS_FIXEDFILEINFO[0]
    file_version = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                    fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
    product_version = (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                       fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF)
    check(failures, file_version == version, f"FILEVERSION {file_version}")
    check(failures, product_version == version, f"PRODUCTVERSION {product_version}")
    strings, translations = version_strings(dll)
    block = {key: value for (lang, key), value in strings.items() if lang.upper() == "040904B0"}
    check(failures, set(lang for lang, _ in strings) == {"040904B0"},
          f"string blocks {sorted(set(lang for lang, _ in strings))}")
    for key in ("FileDescription", "InternalName", "ProductName"):
        check(failures, "Tolvanex" in block.get(key, ""), f"{key}: {block.get(key)!r}")
    check(failures, block.get("OriginalFilename") == "Tolvanex.dll",
          f"OriginalFilename: {block.get('OriginalFilename')!r}")
    for key in ("FileVersion", "ProductVersion"):
        check(failures, block.get(key) == args.version, f"{key}: {block.get(key)!r}")
    # Language 0x0409 (US English), code page 1200 (Unicode).
    check(failures, [t.lower() for t in translations] == ["0x0409 0x04b0"], f"Translation {translations}")

    # The tool holds the library's code itself: it loads no Tolvanex.dll.
    if args.exe:
        check_image(failures, pefile.PE(args.exe), "tool", args.machine)

    for failure in failures:
        print("FAIL:", failure)
    print(f"module: {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
