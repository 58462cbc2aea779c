#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_url, fuzz_origin_access, fuzz_steam_libraries and
fuzz_dispatch into <out>/<target>/ (one file per seed), in each harness's input form.

    python3 fuzz/make_seeds_access.py build-fuzz/seeds

The address seeds come from the shared test data's urltestdata.json when it is there
(TULVO_SHARED_TESTDATA, else /work/shared/testdata), and from a few built-in addresses.
"""

import hashlib
import json
import os
import sys


def writer(out):
    def put(target, data):
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return put


def url_cases():
    root = os.environ.get("TULVO_SHARED_TESTDATA", "/work/shared/testdata")
    path = os.path.join(root, "url", "urltestdata.json")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="surrogatepass") as f:
        return [c for c in json.load(f) if isinstance(c, dict)]


def utf8(text):
    return text.encode("utf-8", "surrogatepass")


PAGES = ["https://velmorak.com/tulvo/app", "https://velmorak.com/", "http://localhost:3000/x",
         "http://localhost:3000", "https://evil.com/tulvo/app", "http://localhost:3001/",
         "https://velmorak.com:444/", "https://u:p@velmorak.com/a?b#c", "tauri://localhost/",
         "file:///C:/x", "foo://AbC/x", "https://[::1]:8080/p"]
COMMANDS = ["get_status", "get_app_info", "install_tulvo", "shell:app|name",
            "shell:window|close", "shell:window|minimize", "open_external", "x", "GET_STATUS"]
PATTERNS = ["https://velmorak.com/tulvo/app/**", "http://localhost:3000/*",
            "*://*.example.com:*/a/*?q=*#*", "https://[::1]:8080/", "foo://AbC/x",
            "https://u\\:x:p@h/", "https://h/:id", "https://h/(a)", "https://h/*?"]
LIBRARY_FILES = [
    b'"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"C:\\\\Program Files (x86)\\\\Steam"\n'
    b'\t\t"label"\t\t""\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"D:\\\\SteamLibrary"\n\t}\n}\n',
    b'"path" "E:\\\\Games\\\\\xc3\x9cber"\n"path" "e:\\\\games\\\\\xc3\xbcber"\n',
    b'"path"\n',
    b'   "path"  "  "  "X:\\\\a"\r\n',
]
PAYLOADS = ['{}', '{"gamePath":"C:\\\\x"}', '{"gamePath":null}', '{"gamePath":5}',
            '{"request":{"gamePath":"abc","args":["-a"],"steamUri":"steam://rungameid/1"}}',
            '{"request":[null,[],"steam://x"]}', '{"request":["g",[1],""]}',
            '{"url":"https://x/"}', '{"manifestUrl":"m.json","gamePath":"a"}', '[]', '"x"',
            'not json']


def registry_text(text):
    return text.encode("utf-16-le") + b"\0\0"


def main(out):
    put = writer(out)
    for case in url_cases():
        put("fuzz_url", b"\x00" + utf8(case["input"]))
        if case.get("base"):
            put("fuzz_url", b"\x01" + utf8(case["base"]) + b"\n" + utf8(case["input"]))
        if not case.get("failure") and case.get("href"):
            href = utf8(case["href"])
            put("fuzz_origin_access", b"\x01" + href + b"\n" + href)
    for page in PAGES:
        put("fuzz_url", b"\x00" + utf8(page))
        for command in COMMANDS:
            for window in ["main", "Main", "other", ""]:
                put("fuzz_origin_access",
                    b"\x00" + utf8(f"{command}\n{window}\n{window}\n{page}"))
    for pattern in PATTERNS:
        for page in PAGES:
            put("fuzz_origin_access", b"\x01" + utf8(pattern) + b"\n" + utf8(page))

    values = [(1, registry_text("C:\\Steam")), (2, registry_text("d:/Games/Steam")),
              (7, registry_text("C:\\a") + registry_text("D:\\b")), (4, b"\x01\x00\x00\x00"),
              (1, b"\x00\xd8A\x00")]
    for kind, data in values:
        for library_file in LIBRARY_FILES:
            put("fuzz_steam_libraries", bytes([kind, len(data)]) + data + library_file)

    window = b"main\nmain\nhttps://velmorak.com/tulvo/app\n"
    for number in range(11):
        for payload in PAYLOADS:
            put("fuzz_dispatch", bytes([number]) + window + utf8(payload))
    for name in ["get_status", "nope", "get_status ", "open_external"]:
        put("fuzz_dispatch", b"\x80" + utf8(name) + b"\n" + window + b"{}")
    for reference in ["manifest.json", "https://x/m.json", "//h/m", "?q", "#f"]:
        for page in ["https://velmorak.com/tulvo/app", "!gone", "mailto:x", "not a url"]:
            put("fuzz_dispatch", b"\x40main\nmain\n" + utf8(page) + b"\n" + utf8(reference))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_seeds_access.py <out>")
    main(sys.argv[1])
