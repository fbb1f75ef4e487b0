#!/usr/bin/env python3
"""Lists an executable's plain and delay-loaded imports and checks them: every plain import is
a DLL the system maps from its own known list whatever the search order, and each DLL named
with --delayed is loaded on first use if it is imported at all. The linker does not fill the delay-import directory of
the header, so the delay descriptors (attributes 1, then the RVAs of the DLL name, module
handle, address table and name table) are found by their shape. Works on stripped PE32 and
PE32+ files.
usage: check-imports.py EXE [--delayed DLL,...]"""
import argparse
import struct
import sys

# The loader's known DLLs of Windows 10 and 11, mapped from the system folder whatever the
# search order (gdiplus left out: not every supported system lists it).
KNOWN = {
    "advapi32", "clbcatq", "combase", "comdlg32", "coml2", "difxapi", "gdi32", "imagehlp", "imm32",
    "kernel32", "msctf", "msvcrt", "normaliz", "nsi", "ole32", "oleaut32", "psapi", "rpcrt4",
    "sechost", "setupapi", "shcore", "shell32", "shlwapi", "user32", "wldap32", "ws2_32",
}


class Pe:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, opt_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        self.wide = struct.unpack_from("<H", data, opt)[0] == 0x20B
        dirs = opt + (112 if self.wide else 96)
        self.dirs = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            o = opt + opt_size + 40 * i
            vsize, va, rsize, raw = struct.unpack_from("<IIII", data, o + 8)
            self.sections.append((va, max(vsize, rsize), raw, rsize))

    def offset(self, rva):
        for va, size, raw, rsize in self.sections:
            if va <= rva < va + size and rva - va < rsize:
                return raw + rva - va
        return None

    def u32(self, rva):
        o = self.offset(rva)
        return None if o is None else struct.unpack_from("<I", self.data, o)[0]

    def text(self, rva):
        o = self.offset(rva)
        if o is None:
            return None
        end = self.data.find(b"\0", o, o + 256)
        return self.data[o:end].decode("ascii", "replace") if end > o else None

    def names(self, table_rva):
        """Function names (or #ordinals) of a name table."""
        step, flag = (8, 1 << 63) if self.wide else (4, 1 << 31)
        out = []
        while True:
            o = self.offset(table_rva + step * len(out))
            if o is None:
                break
            entry = struct.unpack_from("<Q" if self.wide else "<I", self.data, o)[0]
            if entry == 0:
                break
            out.append("#%d" % (entry & 0xFFFF) if entry & flag else (self.text((entry & 0x7FFFFFFF) + 2) or "?"))
        return out

    def plain_imports(self):
        rva, _ = self.dirs[1]
        out = {}
        while rva:
            lookup, _, _, name, iat = (self.u32(rva + 4 * i) for i in range(5))
            if not name:
                break
            out[self.text(name)] = self.names(lookup or iat)
            rva += 20
        return out

    def delay_imports(self):
        out = {}
        for va, size, raw, rsize in self.sections:
            for o in range(raw, raw + min(size, rsize) - 32, 4):
                attrs, name, module, iat, table, _, _, _ = struct.unpack_from("<8I", self.data, o)
                if attrs != 1 or not all(self.offset(r) is not None for r in (name, module, iat, table)):
                    continue
                dll = self.text(name)
                if dll and dll.lower().endswith(".dll") and dll not in out:
                    out[dll] = self.names(table)
        return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("--delayed", default="")
    args = parser.parse_args()
    pe = Pe(open(args.exe, "rb").read())
    plain, delayed = pe.plain_imports(), pe.delay_imports()
    print("plain imports:")
    for dll, functions in plain.items():
        print("  %-14s %4d functions" % (dll, len(functions)))
    print("delay-loaded imports:")
    for dll, functions in delayed.items():
        print("  %-14s %4d functions: %s" % (dll, len(functions), " ".join(functions[:4]) + (" ..." if len(functions) > 4 else "")))
    failed = False
    for dll in plain:
        if dll.lower().removesuffix(".dll") not in KNOWN:
            print("check-imports: %s is a plain import but not a known DLL: a copy beside the executable would be loaded" % dll)
            failed = True
    lower = {d.lower().removesuffix(".dll") for d in delayed}
    plain_lower = {d.lower().removesuffix(".dll") for d in plain}
    for dll in filter(None, args.delayed.split(",")):
        if dll.lower() in plain_lower:
            print("check-imports: %s is a plain import, not delay-loaded" % dll)
            failed = True
        elif dll.lower() not in lower:
            print("check-imports: note: %s is not imported at all" % dll)
    if not plain or not delayed:
        print("check-imports: found no %s imports; nothing was checked" % ("plain" if not plain else "delay-loaded"))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
