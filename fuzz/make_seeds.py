#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into <out>/<target>/ (one file per seed).

    python3 fuzz/make_seeds.py build-fuzz/seeds

The seeds are small well-formed and nearly well-formed inputs that lead the fuzzer into each
part of the readers: ZIP archives (stored, deflated, ZIP64, data descriptors, flags, extra
fields, names of every kind) and JSON texts (every kind of value, the records' two forms).
"""

import io
import os
import struct
import sys
import zipfile
import zlib


def raw_zip(entries, comment=b""):
    """An archive written field by field: entries are dicts with name (bytes), data (bytes),
    and optionally method, flags, extra, crc, size, compressed (the stored bytes)."""
    local = b""
    central = b""
    for e in entries:
        name = e["name"]
        data = e.get("data", b"")
        method = e.get("method", 0)
        flags = e.get("flags", 0)
        extra = e.get("extra", b"")
        stored = e.get("compressed")
        if stored is None:
            stored = zlib.compress(data)[2:-4] if method == 8 else data
        crc = e.get("crc", zlib.crc32(data))
        size = e.get("size", len(data))
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x21, crc,
                             len(stored), size, len(name), len(extra)) + name + extra + stored
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0x21,
                               crc, len(stored), size, len(name), len(extra), 0, 0, 0, 0,
                               offset) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                      len(local), len(comment)) + comment
    return local + central + end


def unicode_path(raw, utf8):
    body = b"\x01" + struct.pack("<I", zlib.crc32(raw)) + utf8
    return struct.pack("<HH", 0x7075, len(body)) + body


def library_zip(files, zip64=False, stream=False, compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()

    class Unseekable(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            return buffer.write(b)

    target = Unseekable() if stream else buffer
    with zipfile.ZipFile(target, "w", compression=compression) as archive:
        for name, data in files:
            if zip64 or stream:
                with archive.open(zipfile.ZipInfo(name), "w", force_zip64=zip64) as f:
                    f.write(data)
            else:
                archive.writestr(name, data)
    return buffer.getvalue()


def zip_seeds():
    text = b"Tulvo " * 20
    seeds = {
        "empty": raw_zip([]),
        "stored": raw_zip([{"name": b"a.txt", "data": b"hello"}]),
        "deflated": raw_zip([{"name": b"bin/x.dll", "data": text, "method": 8}]),
        "folders": raw_zip([
            {"name": b"addons/"},
            {"name": b"addons/tulvo/a.txt", "data": b"1"},
            {"name": b"addons\\tulvo\\b.txt", "data": b"2"},
            {"name": b"./c.txt", "data": b"3"},
            {"name": b"d//e.txt", "data": b"4"},
        ]),
        "bad_names": raw_zip([
            {"name": b"../up.txt", "data": b"x"},
            {"name": b"/root.txt", "data": b"x"},
            {"name": b"C:drive.txt", "data": b"x"},
            {"name": b"..\\up.txt", "data": b"x"},
            {"name": b"a/./../b", "data": b"x"},
        ]),
        "names_utf8_flag": raw_zip([
            {"name": "имя.txt".encode(), "data": b"x", "flags": 0x800},
            {"name": b"bad\xff\xfe.txt", "data": b"x", "flags": 0x800},
        ]),
        "names_cp437": raw_zip([{"name": b"\x80\x9f\xe1\xff.txt", "data": b"x"}]),
        "name_nul": raw_zip([{"name": b"a\x00b.txt", "data": b"x"}]),
        "unicode_path": raw_zip([{"name": b"raw.txt", "data": b"x",
                                  "extra": unicode_path(b"raw.txt", "юникод.txt".encode())}]),
        "wrong_crc": raw_zip([{"name": b"a", "data": b"abc", "crc": 0}]),
        "wrong_size": raw_zip([{"name": b"a", "data": b"abc", "size": 2},
                               {"name": b"b", "data": text, "method": 8, "size": 1 << 20}]),
        "encrypted": raw_zip([{"name": b"a", "data": b"abc", "flags": 1}]),
        "bzip2_method": raw_zip([{"name": b"a", "data": b"abc", "method": 12}]),
        "comment": raw_zip([{"name": b"a", "data": b"abc"}], comment=b"PK\x05\x06 comment"),
        "library": library_zip([("a/b.txt", text), ("c.bin", bytes(range(256)))]),
        "library_stored": library_zip([("s.txt", b"stored")], compression=zipfile.ZIP_STORED),
        "zip64": library_zip([("big.txt", text)], zip64=True),
        "descriptor": library_zip([("streamed.txt", text)], stream=True),
    }
    return seeds


JSON_SEEDS = [
    b"null", b"true", b"false", b"0", b"-0", b"123", b"-42", b"18446744073709551615",
    b"18446744073709551616", b"-9223372036854775808", b"-9223372036854775809", b"1.5",
    b"-2.5e-3", b"1e308", b"1e309", b"4.9e-324", b"1e-400", b"0.000001", b"123456789012345678901234567890",
    b"1E+2", b"1e2147483648", b'""', b'"plain"', b'"esc \\" \\\\ \\/ \\b \\f \\n \\r \\t"',
    b'"\\u00e9\\u4e2d\\ud83d\\ude00"', b'"\\ud800"', b'"\\udc00"', '"юникод"'.encode(),
    b'"\xff"', b"[]", b"{}", b"[1,[2,[3,{}]]]", b'{"a":1,"b":[true,null],"a":2}',
    b'{"k":{"n":{"m":[]}}}', b"[1,]", b'{"a":1,}', b" \t\r\n[ 1 , 2 ] \n", b"[" * 130 + b"]" * 130,
    b"nul", b"[1 2]", b'{"a" 1}', b"01", b"1.", b"-", b"1e", b'"\x01"',
]

RECORD_SEEDS = [
    b'{"bundle":{"url":"https://example.com/tulvo.zip","sha256":"' + b"ab" * 32 +
    b'","size":1024}}',
    b'[["bundle.zip","' + b"AB" * 32 + b'",0]]',
    b'{"x":[1,{"y":2}],"bundle":{"size":18446744073709551615,"url":"u","sha256":"s","z":null}}',
    b'{"bundle":{"url":"u","sha256":"s","size":-1}}',
    b'{"bundle":{"url":"u","sha256":"s","size":1.0}}',
    b'{"bundle":{"url":"u","url":"v","sha256":"s","size":1}}',
    b'{"bundle":{"url":"u","sha256":"s"}}',
    b'{"bundle":[1,2]}',
    b'{"bundleSha256":"' + b"cd" * 32 + b'","files":[{"path":"addons/a.dll","sha256":"' +
    b"00" * 32 + b'"},["b\\\\c.txt","ff"]]}',
    b'["s",[]]',
    b'{"files":[],"bundleSha256":"s","extra":{"deep":[[[]]]}}',
    '{"bundleSha256":"ж","files":[{"path":"\\u0000\\ud83d\\ude00","sha256":""}]}'.encode(),
    b'{"bundleSha256":"s","files":[{"path":"p"}]}',
    b'{"bundleSha256":"s","files":[{"path":"p","sha256":"d","path":"q"}]}',
]


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "seeds"
    zips = zip_seeds()
    json_seeds = {f"json_{i:02d}": s for i, s in enumerate(JSON_SEEDS)}
    record_seeds = {f"record_{i:02d}": s for i, s in enumerate(RECORD_SEEDS)}
    write(os.path.join(out, "fuzz_zip_archive"), zips)
    write(os.path.join(out, "fuzz_extract_bundle"), zips)
    write(os.path.join(out, "fuzz_json_value"), {**json_seeds, **record_seeds})
    write(os.path.join(out, "fuzz_install_records"), {**record_seeds, **json_seeds})


if __name__ == "__main__":
    main()
