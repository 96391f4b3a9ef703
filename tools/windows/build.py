"""The module and the engine's C++ tests built for Windows x64 on Linux, with mingw-w64.

    python tools/windows/build.py        (make windows; WERROR=OFF: warnings are not errors)

1. CPython 3.13's headers for Windows: Debian's python3.13 source package, whose .dsc is
   pinned by its SHA-256 and whose upstream tarball is checked against the .dsc; the headers,
   PC/pyconfig.h (from pyconfig.h.in, as CPython's Windows build writes it) and the character
   database's sources are unpacked into build/windows/cpython, and the downloads kept there.
2. The module: every file of src/ compiled by mingw-w64's g++ with the module's warning
   options, -Wconversion and -Wsign-conversion (near MSVC's /W4 C4244 and C4267), as errors.
   Python's headers are included with -I, not -isystem, so that a narrowing inside one of
   their macros in the module's code is reported, as MSVC reports it.
3. An import library of python313.dll for the C-API functions and data that the objects
   import, and build/windows/dictation_text.cp313-win_amd64.pyd linked against it, the C++
   library linked in. objdump checks that the .pyd exports PyInit_dictation_text alone and
   imports from python313.dll exactly those symbols, and otherwise only from Windows' own DLLs.
4. The engine's C++ tests (tests/engine), with CPython's own character database compiled in,
   built as build/windows/engine_tests.exe and run under Wine, in the prefix WINEPREFIX
   (default ~/.cache/dictation_text/wine-prefix, made at the first run).

The compilers and Wine are Debian's packages, installed by tools/apt-install.sh as root.
Only what changed is compiled again. WINDOWS_JOBS sets the parallel compiles (default 6).
"""

from __future__ import annotations

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import urllib.request
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
OUT = ROOT / "build" / "windows"

# Debian's python3.13 source package. A new revision: its version here, and the SHA-256 of its
# .dsc (sha256sum of the downloaded file).
DEBIAN_VERSION = "3.13.5-2"
DSC_SHA256 = "e20005a62d344943da291e014cf4ffee2c1795e2ff461d4f90b0159868762f87"
POOL = "https://deb.debian.org/debian/pool/main/p/python3.13"
UPSTREAM_VERSION = DEBIAN_VERSION.rsplit("-", 1)[0]
PYTHON_DLL = "python313.dll"

PACKAGES = ["g++-mingw-w64-x86-64-posix", "binutils-mingw-w64-x86-64", "wine64", "doctest-dev"]
TARGET = "x86_64-w64-mingw32"
CXX = f"{TARGET}-g++-posix"  # the POSIX thread model: doctest needs std::mutex
CC = f"{TARGET}-gcc-posix"

WERROR = os.environ.get("WERROR", "ON").upper() not in ("OFF", "0", "NO", "FALSE")
JOBS = int(os.environ.get("WINDOWS_JOBS", "6"))
# The module's GNU warning options (CMakeLists.txt) and the conversions MSVC's /W4 reports.
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Wconversion", "-Wsign-conversion"]
CXXFLAGS = ["-std=c++20", "-O2", *WARNINGS, *(["-Werror"] if WERROR else [])]
# DLLs that every Windows x64 has; anything else the .pyd imported would have to be shipped.
SYSTEM_DLL = re.compile(r"(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll", re.I)


def say(message: str) -> None:
    print(f"windows: {message}", flush=True)


def fail(message: str) -> None:
    print(f"windows: {message}", file=sys.stderr, flush=True)
    raise SystemExit(1)


def run(args: list[str | Path], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run([str(a) for a in args], check=True, **kwargs)


def sha256(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def download(name: str, expected: str) -> Path:
    """build/windows/cpython/NAME, fetched from Debian's pool unless kept with the right SHA-256."""
    path = OUT / "cpython" / name
    if not (path.is_file() and sha256(path) == expected):
        say(f"fetching {POOL}/{name}")
        path.parent.mkdir(parents=True, exist_ok=True)
        with urllib.request.urlopen(f"{POOL}/{name}", timeout=120) as response:
            path.write_bytes(response.read())
        if sha256(path) != expected:
            fail(f"{name} has SHA-256 {sha256(path)}, not {expected}")
    return path


def cpython_sources() -> Path:
    """The unpacked headers and character database of CPython; their folder."""
    tree = OUT / "cpython" / UPSTREAM_VERSION
    if (tree / ".complete").is_file():
        return tree
    dsc = download(f"python3.13_{DEBIAN_VERSION}.dsc", DSC_SHA256)
    name = f"python3.13_{UPSTREAM_VERSION}.orig.tar.xz"
    checksum = re.search(rf"^ ([0-9a-f]{{64}}) \d+ {re.escape(name)}$",
                         dsc.read_text(encoding="utf-8").split("Checksums-Sha256:", 1)[1], re.M)
    if checksum is None:
        fail(f"{dsc.name} names no SHA-256 of {name}")
    tarball = download(name, checksum.group(1))

    shutil.rmtree(tree, ignore_errors=True)
    prefix = f"Python-{UPSTREAM_VERSION}/"
    wanted = {"PC/pyconfig.h.in", "Objects/unicodectype.c", "Objects/unicodetype_db.h",
              "Objects/unicodeobject.c"}
    with tarfile.open(tarball) as archive:
        for member in archive:
            name = member.name.removeprefix(prefix)
            if member.isfile() and (name.startswith("Include/") or name in wanted):
                member.name = name
                archive.extract(member, tree, filter="data")
    # The default (not free-threaded) build writes pyconfig.h.in as it is.
    (tree / "Include" / "pyconfig.h").write_bytes((tree / "PC" / "pyconfig.h.in").read_bytes())
    # Py_UNICODE_ISSPACE reads this table, defined among str's methods: taken as it is.
    table = re.search(r"^const unsigned char _Py_ascii_whitespace\[\] = \{.*?^\};",
                      (tree / "Objects" / "unicodeobject.c").read_text(encoding="utf-8"), re.S | re.M)
    if table is None:
        fail("Objects/unicodeobject.c has no _Py_ascii_whitespace table")
    (tree / "Objects" / "ascii_whitespace.c").write_text(
        f'#include "Python.h"\n\n{table.group(0)}\n', encoding="utf-8")
    (tree / "Objects" / "unicodeobject.c").unlink()
    (tree / ".complete").touch()
    return tree


def compile_all(compiler: str, sources: list[Path], folder: Path, flags: list[str]) -> list[Path]:
    """Objects of the sources in folder, each compiled again when a file it reads or the flags
    changed. Every source is compiled before a failure stops the build, so that all its
    warnings show at once."""
    folder.mkdir(parents=True, exist_ok=True)
    stamp = folder / "flags"
    command = [compiler, *flags]
    if not stamp.is_file() or stamp.read_text(encoding="utf-8") != repr(command):
        for old in folder.glob("*.o"):
            old.unlink()
        stamp.write_text(repr(command), encoding="utf-8")

    def object_of(source: Path) -> Path:
        return folder / (str(source.relative_to(ROOT)).replace(os.sep, "_") + ".o")

    def up_to_date(obj: Path) -> bool:
        dep = obj.with_suffix(".d")
        if not (obj.is_file() and dep.is_file()):
            return False
        inputs = dep.read_text(encoding="utf-8").replace("\\\n", " ").split(":", 1)[1].split()
        built = obj.stat().st_mtime
        return all(Path(p).is_file() and Path(p).stat().st_mtime <= built for p in inputs)

    def build(source: Path) -> str:
        obj = object_of(source)
        if up_to_date(obj):
            return ""
        proc = subprocess.run(
            [*command, "-MMD", "-MF", obj.with_suffix(".d"), "-c", source, "-o", obj],
            capture_output=True, text=True, cwd=ROOT)
        if proc.returncode != 0:
            obj.unlink(missing_ok=True)
        print(f"  {source.relative_to(ROOT)}", flush=True)
        return proc.stderr if proc.returncode == 0 else proc.stderr + f"\n{source}: failed\n"

    with ThreadPoolExecutor(max(1, JOBS)) as pool:
        reports = list(pool.map(build, sources))
    for report in reports:
        sys.stderr.write(report)
    failed = [s for s, r in zip(sources, reports) if r.endswith(": failed\n")]
    if failed:
        fail(f"{len(failed)} file(s) did not compile")
    return [object_of(s) for s in sources]


def declared_api(include: Path) -> tuple[set[str], set[str]]:
    """The functions and the data that Python's headers declare with PyAPI_FUNC/PyAPI_DATA."""
    text = "\n".join(p.read_text(encoding="utf-8") for p in include.rglob("*.h"))
    kind = r"\((?:[^()]|\([^()]*\))*\)"
    functions = set(re.findall(rf"PyAPI_FUNC{kind}\s*(\w+)\s*\(", text))
    data = set(re.findall(rf"PyAPI_DATA{kind}\s*\**\s*\(?\s*\**\s*(\w+)", text))
    return functions, data


def import_library(objects: list[Path], include: Path) -> tuple[Path, set[str]]:
    """An import library of python313.dll for what the objects import from it, and those names."""
    listed = run([f"{TARGET}-nm", "--format=just-symbols", "-u", *objects],
                 capture_output=True, text=True).stdout.split()
    defined = set(run([f"{TARGET}-nm", "--format=just-symbols", "--defined-only", *objects],
                      capture_output=True, text=True).stdout.split())
    functions, data = declared_api(include)
    imported = {name.removeprefix("__imp_") for name in listed
                if name.startswith("__imp_") and name not in defined}
    api = sorted(imported & (functions | data))
    lines = [f"LIBRARY {PYTHON_DLL}", "EXPORTS"]
    lines += [f"    {name} DATA" if name in data else f"    {name}" for name in api]
    definition = OUT / "python313.def"
    definition.write_text("\n".join(lines) + "\n", encoding="utf-8")
    library = OUT / "libpython313.dll.a"
    run([f"{TARGET}-dlltool", "--input-def", definition, "--output-lib", library,
         "--dllname", PYTHON_DLL])
    return library, set(api)


def pe_tables(binary: Path) -> tuple[list[str], dict[str, set[str]]]:
    """The names a PE file exports, and those it imports by DLL, as objdump -p shows them."""
    dump = run([f"{TARGET}-objdump", "-p", binary], capture_output=True, text=True).stdout
    exports_part = dump.split("[Ordinal/Name Pointer] Table", 1)
    exports = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", exports_part[1].split("\n\n", 1)[0], re.M) \
        if len(exports_part) == 2 else []
    imports: dict[str, set[str]] = {}
    for block in re.split(r"^\s*DLL Name: ", dump, flags=re.M)[1:]:
        dll, rest = block.split("\n", 1)
        names = re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)\s*$", rest.split("\n\n", 1)[0], re.M)
        imports.setdefault(dll.strip(), set()).update(names)
    return exports, imports


def build_module(tree: Path) -> Path:
    include = tree / "Include"
    say("compiling the module (src/) with -Wconversion -Wsign-conversion"
        + (", warnings as errors" if WERROR else ""))
    sources = sorted((ROOT / "src").rglob("*.cpp"))
    flags = [*CXXFLAGS, "-DNDEBUG", "-I", str(include), "-I", str(ROOT / "src")]
    objects = compile_all(CXX, sources, OUT / "module", flags)
    library, api = import_library(objects, include)
    pyd = OUT / "dictation_text.cp313-win_amd64.pyd"
    say(f"linking {pyd.relative_to(ROOT)} against an import library of {len(api)} C-API symbols")
    run([CXX, "-shared", "-static", "-s", "-o", pyd, *objects, library])

    exports, imports = pe_tables(pyd)
    if exports != ["PyInit_dictation_text"]:
        fail(f"{pyd.name} exports {exports}, not PyInit_dictation_text alone")
    if imports.get(PYTHON_DLL) != api:
        fail(f"{pyd.name} imports {sorted(imports.get(PYTHON_DLL, ()))} from {PYTHON_DLL}, "
             f"not the {len(api)} symbols of its import library")
    others = sorted(dll for dll in imports if dll != PYTHON_DLL and not SYSTEM_DLL.fullmatch(dll))
    if others:
        fail(f"{pyd.name} imports from {others}, which Windows does not have")
    say(f"{pyd.name}: exports PyInit_dictation_text only; imports {len(api)} symbols from "
        f"{PYTHON_DLL} and the rest from {', '.join(sorted(d for d in imports if d != PYTHON_DLL))}")
    return pyd


def doctest_include() -> Path:
    """A folder that holds a copy of doctest's header alone, so that no other Linux header is
    on the path (a link out of the tree would send a walk of the tree, a pip install's, there)."""
    header = Path("/usr/include/doctest/doctest.h")
    if not header.is_file():
        fail("the engine's tests need Debian's doctest-dev (/usr/include/doctest)")
    folder = OUT / "doctest-include"
    copy = folder / "doctest" / "doctest.h"
    if not copy.is_file() or copy.read_bytes() != header.read_bytes():
        copy.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(header, copy)
    return folder


def wine() -> list[str]:
    for candidate in ("wine64", "/usr/lib/wine/wine64", "wine"):
        if shutil.which(candidate):
            return [shutil.which(candidate)]
    fail("no Wine (Debian's wine64)")


def build_and_run_engine_tests(tree: Path) -> None:
    include = tree / "Include"
    say("compiling the engine's C++ tests (tests/engine) with CPython's character database")
    # The character database is linked in, not imported from python313.dll.
    static = ["-DPy_NO_ENABLE_SHARED", "-I", str(include)]
    engine = ROOT / "tests" / "engine"
    references = ROOT / "references"
    sources = (sorted((ROOT / "src" / "scan").glob("*.cpp")) + sorted(engine.glob("*.cpp"))
               + sorted((references / "engine").glob("*.cpp")))
    flags = [*CXXFLAGS, *static, "-I", str(ROOT / "src"), "-I", str(references),
             "-isystem", str(doctest_include())]
    objects = compile_all(CXX, sources, OUT / "engine", flags)
    database = [tree / "Objects" / "unicodectype.c", tree / "Objects" / "ascii_whitespace.c"]
    objects += compile_all(CC, database, OUT / "cpython-objects",
                           ["-O2", "-DPy_BUILD_CORE", *static, "-I", str(include / "internal")])
    exe = OUT / "engine_tests.exe"
    run([CXX, "-static", "-o", exe, *objects])
    _, imports = pe_tables(exe)
    others = sorted(dll for dll in imports if not SYSTEM_DLL.fullmatch(dll))
    if others:
        fail(f"{exe.name} imports from {others}")

    say(f"running {exe.relative_to(ROOT)} under Wine")
    # Outside the tree: a Wine prefix links its drive Z: to /.
    prefix = Path(os.environ.get("WINEPREFIX") or Path(os.environ.get("XDG_CACHE_HOME")
                  or Path.home() / ".cache") / "dictation_text" / "wine-prefix")
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEARCH="win64",
               WINEDLLOVERRIDES="mscoree,mshtml=")  # no Mono or Gecko installer at the first run
    env.pop("DISPLAY", None)
    if not prefix.is_dir():  # made once, quietly: its messages are not the tests'
        prefix.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([*wine(), "wineboot", "--init"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    proc = subprocess.run([*wine(), exe], env=env, stdin=subprocess.DEVNULL)
    if proc.returncode != 0:
        fail(f"the engine's tests failed under Wine (exit status {proc.returncode})")


def main() -> None:
    start = time.monotonic()
    if subprocess.run([ROOT / "tools" / "apt-install.sh", *PACKAGES]).returncode != 0 \
            or shutil.which(CXX) is None:
        fail(f"needs Debian's {', '.join(PACKAGES)} (installed by tools/apt-install.sh as root)")
    tree = cpython_sources()
    say(f"CPython {UPSTREAM_VERSION} headers from Debian's python3.13 {DEBIAN_VERSION} "
        f"({time.monotonic() - start:.0f} s)")
    build_module(tree)
    say(f"module built and checked ({time.monotonic() - start:.0f} s)")
    build_and_run_engine_tests(tree)
    say(f"done in {time.monotonic() - start:.0f} s")


if __name__ == "__main__":
    main()
