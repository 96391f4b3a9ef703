#!/usr/bin/env python3
"""Mutation testing of the C++ sources against the engine's C++ tests and the test suite.

Each mutant that universalmutator writes is built in parallel workers and tested in stages:
  1. generate the mutants; 2. set up the workers and the unmutated builds (the baseline);
  3. check that each mutant compiles; 4. build and test each one; 5. report.
The settings (MUTANT_* environment variables, or these options), the stages, how to carry a
campaign on, how to read the report and the format of the equivalent list: tools/mutation/README.md.
"""

from __future__ import annotations

import argparse
import concurrent.futures as cf
import functools
import gzip
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import asdict, dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent   # tools/mutation/
ROOT = HERE.parent.parent
SRC = ROOT / "src"
OUT = ROOT / "build" / "mutants"
# The campaign's outcomes: every run carries them on and saves what it decided.
OUTCOMES = OUT / "outcomes.json.gz"
EQUIVALENTS = HERE / "equivalent_mutants.txt"
RULES = HERE / "mutants.rules"
ENGINE_TESTS = ROOT / "tests" / "engine"
REFERENCES = ROOT / "references"   # the engine's tests compile its reference matcher, engine/
# The folders of src/ left out unless asked for (MUTANT_FILES=src mutates them too).
NOT_BY_DEFAULT = {"common", "module"}


def forced_paths() -> list[str]:
    """The paths that a build can force for every call: the values of CMake's
    DICTATION_TEXT_FORCE_PATH in CMakeLists.txt, the builds that make paths runs too."""
    found = re.search(r'^set_property\(CACHE DICTATION_TEXT_FORCE_PATH PROPERTY STRINGS ""((?: \w+)+)\)$',
                      (ROOT / "CMakeLists.txt").read_text(), re.M)
    if not found:
        raise SystemExit("mutants: CMakeLists.txt lists no values of DICTATION_TEXT_FORCE_PATH")
    return found[1].split()


# The builds of a worker: the engine's C++ tests, the module, and the module forcing one path.
ENGINE = "engine"
FORCED_PATHS = forced_paths()
PATHS = ["default", *FORCED_PATHS]
# The tests that the builds forcing a path run, as make paths selects them (the whole suite
# runs against the default build).
FORCED_MARKER = "forced_paths"
# The build whose operator new the allocation-failure tests make fail (CMake's
# DICTATION_TEXT_FAIL_ALLOCATIONS, as make allocations builds it), and its tests: a mutant of a
# path taken only when an allocation fails survives every other build.
ALLOCATIONS = "allocations"
ALLOCATION_TESTS = "tests/test_allocation_failures.py"
# The last stage of a survivor: the instruction counts of the benchmark's workloads that the
# gate counts (bench/gate.py), with the mutant built at the released module's flags (RELEASE,
# RELEASE_FLAGS: CMake's Release build, as pip builds it), against those of the unmutated
# module built alike; a mutant that makes one of them more than SLOWER times as many is killed
# ("slower"). With str hashing fixed (PYTHONHASHSEED=0) the counts of a build are the same from
# run to run, and the mutants that change nothing in a workload's path count within 0.05% of the
# unmutated build (code and data at other addresses), so the bound lies just above that: a
# mutant that is slower at all is not equivalent, and the gate's 3% in CI is for the baselines
# of other builds.
SPEED = "speed"
RELEASE = "release"
RELEASE_FLAGS = "-O3 -DNDEBUG"
SLOWER = 1.001
SPEED_JOBS = 2   # valgrind runs at once in one worker
SPEED_TIMEOUT = 1800   # seconds of one count of every workload

BIN = Path(sys.executable).parent
CMAKE = str(BIN / "cmake") if (BIN / "cmake").exists() else (shutil.which("cmake") or "cmake")
NINJA = str(BIN / "ninja") if (BIN / "ninja").exists() else shutil.which("ninja")
MUTATE = str(BIN / "mutate") if (BIN / "mutate").exists() else (shutil.which("mutate") or "mutate")
# The pytest plugin that orders the suite by the baseline's durations (tools/mutation/mutant_order.py).
ORDER_PLUGIN = "mutant_order"


# --- sources and their mutants ------------------------------------------------------------

TOKEN = re.compile(
    r"""//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|\w+|\S""", re.S)


def tokens(text: str) -> tuple[str, ...]:
    """The C++ tokens of `text`, comments and whitespace left out (roughly: enough to
    tell whether two versions of a file are the same program text)."""
    return tuple(t for t in TOKEN.findall(text) if not t.startswith(("//", "/*")))


def squash(text: str) -> str:
    """A line's text with its whitespace normalised, for matching the equivalent list."""
    return " ".join(" ".join(tokens(line)) for line in text.split("\n"))


def folder_of(rel: str) -> str:
    parts = Path(rel).parts
    return parts[1] if len(parts) > 2 and parts[0] == "src" else parts[0]


@dataclass
class Mutant:
    id: str                 # "<file>#<n>", n the number universalmutator gave it
    file: str               # path relative to the root
    folder: str
    line: int
    original: str           # the changed line(s) of the original
    mutated: str            # what the mutant has there
    status: str = "pending"  # not-compiled, same-binary, killed, timeout, survived, not-run
    checked: bool = False   # the syntax check has run (and passed, unless not-compiled)
    paths: dict = field(default_factory=dict)   # path -> killed/timeout/survived/same-binary/...
    killed_by: str = ""
    equivalent: str = ""    # the reason, when the reviewed list names this mutant
    layout: str = ""        # the reason, when the list names it under LAYOUT_HEADING
    seconds: float = 0.0
    text: str = field(default="", repr=False)   # the mutant file (not saved)
    context: str = ""       # the nearest line above the change that is not blank
    carried: str = ""       # the saved run (its commit) whose outcome this mutant keeps
    repeat: int = 0         # how many mutants above it in its file have its line above and text
    source: str = ""        # the SHA-256 of the file it was made from
    basis: str = ""         # what it was built and tested from (basis()): its outcome holds there
    speed: str = ""         # a survivor's most changed workload of the speed stage, and its ratio


def changed_lines(orig: list[str], mut: list[str]) -> tuple[int, str, str]:
    p = 0
    while p < min(len(orig), len(mut)) and orig[p] == mut[p]:
        p += 1
    s = 0
    while s < min(len(orig), len(mut)) - p and orig[-1 - s] == mut[-1 - s]:
        s += 1
    if p == len(orig) - s and p > 0:   # a line was inserted: show the line before it too
        p -= 1
    return p + 1, "\n".join(orig[p:len(orig) - s]), "\n".join(mut[p:len(mut) - s])


def file_hash(rel: str) -> str:
    """The SHA-256 of a file's bytes ("" when it is gone): a saved outcome holds for the file
    it was decided on only."""
    path = ROOT / rel
    return hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else ""


def repository_files() -> list[str]:
    """The files of the repository as git sees them: tracked, or new and not ignored (a new
    test file runs against the mutants too); outside a clone, every file but the builds'."""
    try:
        proc = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                              cwd=ROOT, capture_output=True, timeout=60)
        if proc.returncode == 0:
            return sorted({f for f in proc.stdout.decode("utf-8", "surrogateescape").split("\0") if f})
    except (OSError, subprocess.SubprocessError):
        pass
    skipped = {"build", "dist", "wheelhouse", "__pycache__"}
    return sorted(str(p.relative_to(ROOT)).replace(os.sep, "/") for p in ROOT.rglob("*")
                  if p.is_file() and not any(part in skipped or part.startswith(".")
                                             for part in p.relative_to(ROOT).parts))


@functools.lru_cache(maxsize=None)
def tool_version(cmd: tuple[str, ...]) -> str:
    """What `cmd` (a tool asked for its version) prints, or why it could not."""
    try:
        proc = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
        return proc.stdout + proc.stderr
    except (OSError, subprocess.SubprocessError) as e:
        return f"{cmd[0]}: {e}"


# The settings that change a verdict: the builds' flags and each stage's.
VERDICT_SETTINGS = ("opt", "timeout", "paths", "allocations", "speed")


def basis(a: argparse.Namespace) -> str:
    """The SHA-256 of everything a mutant is built and tested from: every file of the
    repository but the equivalent list (which only names survivors), the flags of the builds,
    the settings that change a verdict, the interpreter, the compiler and the build tools. A
    saved outcome is carried only where this is what it was decided on."""
    h = hashlib.sha256()
    listed = EQUIVALENTS.relative_to(ROOT).as_posix() if EQUIVALENTS.is_relative_to(ROOT) else ""
    for rel in repository_files():
        path = ROOT / rel
        if rel != listed and path.is_file():
            h.update(f"{rel}\0{hashlib.sha256(path.read_bytes()).hexdigest()}\n".encode())
    compiler = os.environ.get("CXX") or shutil.which("c++") or "c++"
    for part in ([f"{k}={getattr(a, k, None)!r}" for k in VERDICT_SETTINGS] +
                 [f"release={RELEASE_FLAGS}", f"memory={MEMORY_LIMIT}", f"slower={SLOWER}",
                  sys.executable, sys.version, compiler, tool_version((compiler, "--version")),
                  tool_version((CMAKE, "--version")), str(NINJA)]):
        h.update(part.encode("utf-8", "surrogateescape") + b"\0")
    return h.hexdigest()


def line_above(lines: list[str], line: int) -> str:
    """The nearest line above line `line` (1-based) that is not blank, stripped."""
    for k in range(line - 2, -1, -1):
        if lines[k].strip():
            return lines[k].strip()
    return ""


def generate(rel: str, rules: str) -> tuple[list[Mutant], dict]:
    """The mutants of one file, and counts of what was dropped."""
    source = ROOT / rel
    text = source.read_text()
    source_hash = file_hash(rel)
    orig_lines = text.split("\n")
    orig_tokens = tokens(text)
    with tempfile.TemporaryDirectory(prefix="mutate-") as tmp:
        rules = [] if rules == "universal" else ["--only", str(RULES)]
        proc = subprocess.run([MUTATE, str(source), "cpp", "--noCheck", *rules, "--mutantDir", tmp],
                              capture_output=True, text=True, cwd=tmp)
        if proc.returncode != 0:
            raise SystemExit(f"mutants: mutate failed on {rel}:\n{proc.stdout}\n{proc.stderr}")
        files = sorted(Path(tmp).glob("*.mutant.*"),
                       key=lambda p: int(p.name.split(".mutant.")[1].split(".")[0]))
        counts = {"generated": len(files), "same-text": 0, "rule-dropped": 0}
        seen: set[tuple[str, ...]] = set()
        mutants = []
        for f in files:
            mtext = f.read_text()
            number = f.name.split(".mutant.")[1].split(".")[0]
            line, original, mutated = changed_lines(orig_lines, mtext.split("\n"))
            context = line_above(orig_lines, line)
            if rules == "universal" and re.fullmatch(re.escape(original) + r"\n\s*(break|continue);",
                                                mutated):
                counts["rule-dropped"] += 1
                continue
            mt = tokens(mtext)
            if mt == orig_tokens or mt in seen:
                counts["same-text"] += 1
                continue
            seen.add(mt)
            mutants.append(Mutant(id=f"{rel}#{number}", file=rel, folder=folder_of(rel),
                                  line=line, original=original, mutated=mutated, text=mtext,
                                  context=context, source=source_hash))
    number_repeats(mutants)
    return mutants, counts


def number_repeats(mutants: list[Mutant]) -> None:
    """Numbers, in line order, the mutants of a file that have the same line above and the
    same text (a line that the file repeats, mutated alike), so that a saved outcome is found
    again for the mutant it was decided for."""
    seen: dict[tuple[str, str, str, str], int] = {}
    for m in sorted(mutants, key=lambda m: (m.file, m.line)):
        k = (m.file, squash(m.context), squash(m.original), squash(m.mutated))
        m.repeat = seen.get(k, 0)
        seen[k] = m.repeat + 1


def source_files(args: list[str]) -> list[str]:
    files = set()
    for a in args:
        p = (ROOT / a).resolve()
        if p.is_dir():
            files.update(q for q in p.rglob("*") if q.suffix in (".cpp", ".hpp"))
        elif p.is_file():
            files.add(p)
        else:
            raise SystemExit(f"mutants: no such file or folder: {a}")
    return sorted(str(f.relative_to(ROOT)) for f in files)


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def direct_includes() -> dict[str, set[str]]:
    """For each source under src/, references/engine/ and tests/engine/, the sources it
    includes: found beside it, else in src/ or references/ (the include folders of the module
    and of the engine's tests)."""
    direct = {}
    for p in [*SRC.rglob("*"), *(REFERENCES / "engine").glob("*"), *ENGINE_TESTS.glob("*")]:
        if p.suffix in (".cpp", ".hpp"):
            found = set()
            for inc in INCLUDE.findall(p.read_text()):
                where = next((d / inc for d in (p.parent, SRC, REFERENCES) if (d / inc).is_file()), None)
                if where is not None:
                    found.add(str(where.relative_to(ROOT)))
            direct[str(p.relative_to(ROOT))] = found
    return direct


def included_by(direct: dict[str, set[str]], units: list[str]) -> set[str]:
    """The sources that the translation units `units` include, transitively, and themselves."""
    seen, todo = set(), list(units)
    while todo:
        f = todo.pop()
        if f not in seen:
            seen.add(f)
            todo.extend(direct.get(f, ()))
    return seen


def includers() -> dict[str, list[str]]:
    """For each source under src/, the translation units of the module that include it
    (transitively)."""
    direct = direct_includes()
    result: dict[str, list[str]] = {f: [] for f in direct if f.startswith("src/")}
    for tu in sorted(f for f in result if f.endswith(".cpp")):
        for f in included_by(direct, [tu]):
            result[f].append(tu)
    return result


def engine_sources() -> set[str]:
    """The sources of src/ that the engine's C++ tests compile: src/scan/*.cpp, and what they,
    the reference matcher and the tests include."""
    direct = direct_includes()
    units = [f for f in direct if f.endswith(".cpp") and
             f.startswith(("src/scan/", "references/engine/", "tests/engine/"))]
    return {f for f in included_by(direct, units) if f.startswith("src/")}


def default_files() -> list[str]:
    return [f"src/{p.name}" for p in sorted(SRC.iterdir()) if p.is_dir() and p.name not in NOT_BY_DEFAULT]


def folder_order(folders: set[str]) -> list[str]:
    """`folders`, the lower layers of src/ first: each comes after every folder it includes
    from, directly or through another."""
    uses: dict[str, set[str]] = {}
    for f, incs in direct_includes().items():
        if f.startswith("src/"):
            uses.setdefault(folder_of(f), set()).update(folder_of(i) for i in incs if i.startswith("src/"))

    def below(folder: str) -> set[str]:
        seen, todo = set(), [folder]
        while todo:
            for g in uses.get(todo.pop(), set()) - seen:
                seen.add(g)
                todo.append(g)
        return seen - {folder}

    return sorted(folders, key=lambda f: (len(below(f)), f))


# --- the equivalent list --------------------------------------------------------------------

# The heading of the list's entries for mutants that some memory layout lets no test kill:
# they are reported apart and count as survivors in both scores, not as equivalent.
LAYOUT_HEADING = "not killable where libpython is shared"


@dataclass
class Equivalent:
    file: str
    reason: str
    original: str
    mutated: str
    line: int   # where in the list
    used: int = 0
    context: str = ""  # when given, the line above the mutant's must be this one
    heading: str = ""  # the heading above the entry ("": the equivalent mutants)
    shown: str = ""    # the pair as the list writes it, for the report
    outcomes: list = field(default_factory=list)   # with MUTANT_LISTED=only: what its mutants did


def read_equivalents(path: Path) -> list[Equivalent]:
    """The entries of the equivalent list (its format: tools/mutation/README.md)."""
    entries: list[Equivalent] = []
    if not path.exists():
        return entries
    head = last = None
    context = heading = ""
    for n, raw in enumerate(path.read_text().split("\n"), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            if line[1:-1] != LAYOUT_HEADING or head is not None:
                raise SystemExit(f"mutants: {path.name}:{n}: not a heading or not here: {raw!r}")
            heading, last = line[1:-1], None
            continue
        if line.startswith(("- ", "@ ")) and head is None and last is not None:
            head = (last[0], last[1], None, n)  # another mutant under the same reason
        if line.startswith("@ ") and head and head[2] is None:
            context = line[2:]
        elif line.startswith("- ") and head and head[2] is None:
            head = (head[0], head[1], line[2:], head[3])
        elif line.startswith("+ ") and head and head[2] is not None:
            entries.append(Equivalent(head[0], head[1], squash(head[2]),
                                      squash(line[2:].replace("\\n", "\n")), head[3],
                                      context=squash(context), heading=heading,
                                      shown=f"{head[2].strip()} ==> {line[2:].strip()}"))
            last, head, context = head, None, ""
        elif ": " in line and not line.startswith(("-", "+")):
            head = (line.split(": ", 1)[0], line.split(": ", 1)[1], None, n)
        else:
            raise SystemExit(f"mutants: {path.name}:{n}: cannot read {raw!r}")
    return entries


def match_equivalent(m: Mutant, entries: list[Equivalent]) -> Equivalent | None:
    o, t = squash(m.original), squash(m.mutated)
    for e in entries:
        if (e.file == m.file and e.original == o and e.mutated == t and
                (not e.context or e.context == squash(m.context))):
            return e
    return None


# --- running --------------------------------------------------------------------------------

class Budget:
    def __init__(self, seconds: float):
        self.deadline = time.monotonic() + seconds
        self.stopped = threading.Event()

    def left(self) -> float:
        return self.deadline - time.monotonic()

    def over(self) -> bool:
        return self.stopped.is_set() or self.left() <= 0


class OutOfTime(Exception):
    pass


# The address space of one suite run: a mutant that allocates without end fails there with a
# MemoryError (and is killed) instead of taking the machine's memory from the other workers.
MEMORY_LIMIT = int(os.environ.get("MUTANT_MEMORY_MB") or 4096) << 20


def limit_memory() -> None:
    import resource
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def run(cmd, *, timeout: float, budget: Budget | None = None, memory: bool = False,
        **kw) -> tuple[int | None, str]:
    """Run `cmd` in its own process group; (None, output) when it ran out of time."""
    limit = timeout if budget is None else min(timeout, budget.left())
    if limit <= 0:
        raise OutOfTime
    if memory and os.name == "posix":
        kw["preexec_fn"] = limit_memory
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            start_new_session=True, **kw)
    try:
        out, _ = proc.communicate(timeout=limit)
        return proc.returncode, out
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        if budget is not None and budget.left() <= 0 and limit < timeout:
            raise OutOfTime
        return None, out


def so_path(build: Path) -> Path | None:
    found = sorted(build.glob("dictation_text*.so")) + sorted(build.glob("dictation_text*.pyd"))
    return found[0] if found else None


def digest(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def system_headers() -> list[str]:
    names = set()
    for p in SRC.rglob("*"):
        if p.suffix in (".cpp", ".hpp"):
            names.update(re.findall(r'^\s*#\s*include\s+<([^>]+)>', p.read_text(), re.M))
    # Python.h first, as Python asks of any file that includes it.
    return sorted(names, key=lambda n: (n != "Python.h", n))


class Worker:
    """A copy of the sources and its build directories: the engine's C++ tests, the module, and
    the module forcing each path."""

    def __init__(self, n: int, budget: Budget, opt: str):
        self.n = n
        self.dir = OUT / "work" / f"w{n:02d}"
        self.tree = self.dir / "tree"
        self.budget = budget
        self.opt = opt
        self.ready: dict[str, str] = {}   # build -> digest of the unmutated program
        self.current: str | None = None   # the file that holds a mutant now
        self.seen: dict[tuple[str, str], tuple[str, str]] = {}   # (build, digest) -> result
        self.speed_base: dict[str, int] = {}   # the unmutated default build's counts

    def build_dir(self, path: str) -> Path:
        return self.dir / f"build-{path}"

    def product(self, path: str) -> Path | None:
        """The program that `path` builds: the engine's tests, or the module."""
        b = self.build_dir(path)
        if path == ENGINE:
            return b / "engine_tests" if (b / "engine_tests").exists() else None
        return so_path(b)

    def copy_tree(self) -> None:
        if self.tree.exists():
            shutil.rmtree(self.tree)
        self.tree.mkdir(parents=True)
        shutil.copytree(SRC, self.tree / "src")
        shutil.copytree(ENGINE_TESTS, self.tree / "tests" / "engine")
        shutil.copytree(REFERENCES / "engine", self.tree / "references" / "engine")
        for name in ("CMakeLists.txt", "dictation_text.pyi"):
            shutil.copy2(ROOT / name, self.tree / name)

    def setup(self, path: str) -> None:
        """Configure and build the unmutated program for `path` (once)."""
        if path in self.ready:
            return
        if self.current:   # the unmutated program is built from the original file
            held = (self.tree / self.current).read_text()
            current, self.current = self.current, None
            (self.tree / current).write_text((ROOT / current).read_text())
            try:
                self.setup(path)
            finally:
                (self.tree / current).write_text(held)
                self.current = current
            return
        b = self.build_dir(path)
        if b.exists():
            shutil.rmtree(b)
        b.mkdir(parents=True)
        cmd = self.configure_command(path)
        # Every step counts against the run's budget: a run out of time stops here too.
        if path == ENGINE:
            rc, out = run(cmd, timeout=600, budget=self.budget)
            if rc != 0:
                raise SystemExit(f"mutants: configuring {b} failed:\n{out}")
        else:
            pch = b / "pch" / "system.hpp"
            pch.parent.mkdir(parents=True)
            pch.write_text("".join(f"#include <{h}>\n" for h in system_headers()))
            # Then again with the precompiled header, which the compiler checks cannot use.
            for extra in ([], [f"-DCMAKE_CXX_FLAGS=-include {pch}"]):
                rc, out = run(cmd + extra, timeout=600, budget=self.budget)
                if rc != 0:
                    raise SystemExit(f"mutants: configuring {b} failed:\n{out}")
            # The precompiled header, with the flags of the module's own translation units.
            flags = compile_flags(b)
            rc, out = run([*flags, "-x", "c++-header", str(pch), "-o", f"{pch}.gch"], timeout=600,
                          budget=self.budget)
            if rc != 0:
                raise SystemExit(f"mutants: the precompiled header of {b} failed:\n{out}")
        ok, out = self.build(path, timeout=1800)
        if not ok:
            raise SystemExit(f"mutants: building the unmutated {path} build in {b} failed:\n{out}")
        if path != ENGINE:
            # The stub beside the module and as its stub-only package, where CMake's install
            # rules put them: the suite checks them where the module is.
            stubs = b / "dictation_text-stubs"
            stubs.mkdir(exist_ok=True)
            shutil.copy2(self.tree / "dictation_text.pyi", b / "dictation_text.pyi")
            shutil.copy2(self.tree / "dictation_text.pyi", stubs / "__init__.pyi")
        self.ready[path] = digest(self.product(path))

    def configure_command(self, path: str) -> list[str]:
        """CMake's configuration of the build `path`: the mutants' flags (MUTANT_OPT, without
        NDEBUG, with the C++ library's assertions), or, for the speed stage, the released
        module's (RELEASE_FLAGS)."""
        flags = RELEASE_FLAGS if path == RELEASE else f"{self.opt} -D_GLIBCXX_ASSERTIONS"
        cmd = [CMAKE, "-S", str(self.tree), "-B", str(self.build_dir(path)),
               f"-DPython_EXECUTABLE={sys.executable}", "-DCMAKE_BUILD_TYPE=Release",
               f"-DCMAKE_CXX_FLAGS_RELEASE={flags}",
               "-DDICTATION_TEXT_WERROR=ON", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"]
        if NINJA:
            cmd += ["-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={NINJA}"]
        if path == ENGINE:
            return cmd + ["-DDICTATION_TEXT_ENGINE_TESTS=ON"]
        cmd.append(f"-DDICTATION_TEXT_FORCE_PATH={path if path in FORCED_PATHS else ''}")
        if path == ALLOCATIONS:
            cmd.append("-DDICTATION_TEXT_FAIL_ALLOCATIONS=ON")
        return cmd

    def put(self, m: Mutant | None) -> None:
        """Write mutant `m` into the tree (None: restore the original file)."""
        if self.current and (m is None or m.file != self.current):
            (self.tree / self.current).write_text((ROOT / self.current).read_text())
            self.current = None
        if m is not None:
            (self.tree / m.file).write_text(m.text)
            self.current = m.file

    def build(self, path: str, timeout: float = 900) -> tuple[bool, str]:
        target = ["--target", "engine_tests"] if path == ENGINE else []
        rc, out = run([CMAKE, "--build", str(self.build_dir(path)), "-j", "1", *target],
                      timeout=timeout, budget=self.budget)
        return rc == 0, out

    def test(self, path: str, timeout: float, record: bool = False) -> tuple[str, str]:
        """Run the tests against the program built for `path`: killed, timeout or survived,
        and the first failing test. `record`: write how long each test took (the baseline)."""
        if path == ENGINE:
            return self.test_engine(timeout)
        b = self.build_dir(path)
        env = suite_env(b, path, record)
        so = so_path(b)
        rc, out = run([sys.executable, "-c", "import dictation_text; print(dictation_text.__file__)"],
                      timeout=60, budget=self.budget, env=env, cwd=ROOT, memory=True)
        last = (out.strip().splitlines() or [""])[-1]
        if rc != 0 or Path(last).resolve() != so.resolve():
            # A mutant that breaks the import is killed; any other module is a set-up fault.
            if rc != 0:
                return "killed", "import: " + (out.strip().splitlines() or ["?"])[-1][:200]
            raise SystemExit(f"mutants: {b} imports {out.strip()} instead of {so}")
        rc, out = run(suite_cmd(path), timeout=timeout, budget=self.budget, env=env, cwd=ROOT,
                      memory=True)
        if rc is None:
            # The other workers can slow a run past its limit; a mutant that hangs the suite
            # runs past twice the limit too.
            rc, out = run(suite_cmd(path), timeout=2 * timeout, budget=self.budget, env=env,
                          cwd=ROOT, memory=True)
        if rc is None:
            return "timeout", f"over {timeout:.0f} s, then over {2 * timeout:.0f} s"
        if rc == 0:
            return "survived", ""
        failed = re.findall(r"^(?:FAILED|ERROR) (\S+)", out, re.M)
        return "killed", failed[0] if failed else f"exit {rc}: " + " ".join(out.split()[-12:])

    def speed_counts(self, path: str = RELEASE) -> dict[str, int] | str:
        """The instructions per call of the gate's workloads with the module of the build `path`
        (bench/gate.py --counts, in a process that the budget can stop), or why it failed."""
        env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
        rc, out = run([sys.executable, "-m", "bench.gate", "--counts", "--jobs", str(SPEED_JOBS),
                       "--module-dir", str(self.build_dir(path))], timeout=SPEED_TIMEOUT,
                      budget=self.budget, cwd=ROOT, env=env)
        if rc is None:
            return f"the workloads ran over {SPEED_TIMEOUT} s under valgrind"
        lines = out.strip().splitlines()
        if rc != 0 or not lines:
            return f"a workload failed under valgrind (exit {rc})"
        return json.loads(lines[-1])

    def test_speed(self) -> tuple[str, str]:
        """killed ("slower ...") when the mutant's module built at the release flags makes a
        workload take more than SLOWER times the unmutated one's instructions, built alike, or
        fails it; else survived."""
        if self.budget.over():
            raise OutOfTime
        counts = self.speed_counts(RELEASE)
        if isinstance(counts, str):
            return "killed", counts
        ratios = sorted(((got / self.speed_base[n], n) for n, got in counts.items()
                         if self.speed_base.get(n)), reverse=True)
        if ratios and ratios[0][0] > SLOWER:
            return "killed", f"slower: {ratios[0][1]} {ratios[0][0]:.4f}x"
        # A survivor's most changed workload, for the review of its entry.
        return "survived", f"{ratios[0][1]} {ratios[0][0]:.4f}x" if ratios else ""

    def test_engine(self, timeout: float) -> tuple[str, str]:
        rc, out = run([str(self.product(ENGINE)), "--no-colors", "--abort-after=1"],
                      timeout=timeout, budget=self.budget, cwd=ROOT, memory=True)
        if rc is None:
            return "timeout", f"over {timeout:.0f} s"
        if rc == 0:
            return "survived", ""
        case = re.findall(r"^TEST CASE:\s*(.*)$", out, re.M)
        return "killed", (case[0].strip() if case else f"exit {rc}")[:200]


def compile_flags(build: Path) -> list[str]:
    """The compiler and flags of the module's translation units, without input or output
    and without the -include of the precompiled header."""
    entry = json.loads((build / "compile_commands.json").read_text())[0]
    args = entry.get("arguments") or entry["command"].split()
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-include", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD") or a == entry["file"] or a.endswith((".cpp", ".o")):
            continue
        out.append(a)
    return out


# How long each test took in the baseline's run of the suite, by build (tools/mutation/mutant_order.py
# reads it to order the tests, and writes it in the baseline).
def durations(path: str) -> Path:
    return OUT / f"durations-{path}.json"


def suite_env(build: Path, path: str, record: bool = False) -> dict:
    env = dict(os.environ)
    env.pop("DICTATION_TEXT_FORCED_PATH", None)
    env.pop("DICTATION_TEXT_FAIL_ALLOCATIONS", None)
    if path in FORCED_PATHS:   # for the tests that depend on it, as tools/asan.sh sets it
        env["DICTATION_TEXT_FORCED_PATH"] = path
    if path == ALLOCATIONS:   # as make allocations sets it: those tests may not skip
        env["DICTATION_TEXT_FAIL_ALLOCATIONS"] = "required"
    env["PYTHONPATH"] = os.pathsep.join([str(build), str(HERE)])
    env["DICTATION_TEXT_HYPOTHESIS_PROFILE"] = "mutants"
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env.pop("DICTATION_TEXT_EXAMPLES", None)
    env.pop("MUTANT_ORDER", None)
    env.pop("MUTANT_RECORD", None)
    env["MUTANT_RECORD" if record else "MUTANT_ORDER"] = str(durations(path))
    return env


def suite_cmd(path: str) -> list[str]:
    """The suite that the build `path` runs: all of tests/, its tests marked FORCED_MARKER, or
    the allocation-failure tests."""
    chosen = (["tests"] if path == "default" else [ALLOCATION_TESTS] if path == ALLOCATIONS
              else ["-m", FORCED_MARKER, "tests"])
    return [sys.executable, "-m", "pytest", "-x", "-q", "-p", "no:cacheprovider", "-p", ORDER_PLUGIN,
            "-o", "addopts=", *chosen]


def syntax_check(m: Mutant, tu: str, flags: list[str], pch: Path, tmp: Path) -> bool:
    """Whether the mutant compiles in one translation unit that includes its file: the
    mutated file goes into an overlay folder searched before src/."""
    overlay = tmp / m.id.replace("/", "_").replace("#", "_")
    target = overlay / Path(m.file).relative_to("src")
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(m.text)
    unit = target if tu == m.file else ROOT / tu
    try:
        rc, _ = run([*flags[:1], f"-I{overlay}", *flags[1:], "-include", str(pch), "-fsyntax-only",
                     str(unit)], timeout=300)
    finally:
        shutil.rmtree(overlay, ignore_errors=True)
    return rc == 0


class Queue:
    """Mutants to run, handed out by file: a worker takes up to BATCH mutants of one file in a
    row, so that it rebuilds little, and then the file that has had the smallest share of its
    mutants taken so far, so that a run that the budget stops has run part of every file."""

    BATCH = 12

    def __init__(self, mutants: list[Mutant], start: int):
        self.by_file: dict[str, list[Mutant]] = {}
        for m in mutants:
            self.by_file.setdefault(m.file, []).append(m)
        # In a random order (the same for a start): a run that the budget cuts short has run
        # a sample of each file rather than its first lines.
        for f, ms in self.by_file.items():
            random.Random(f"{start}:{f}").shuffle(ms)
        self.total = {f: len(ms) for f, ms in self.by_file.items()}
        self.lock = threading.Lock()
        self.streak: dict[int, tuple[str, int]] = {}   # worker -> (file, mutants in a row)

    def order(self) -> list[Mutant]:
        """The mutants in about the order the workers will take them (each file's list is
        taken from its end)."""
        order = sorted(((len(ms) - 1 - i) / len(ms), m.id, m) for ms in self.by_file.values()
                       for i, m in enumerate(ms))
        return [m for _, _, m in order]

    def next(self, worker: int, current: str | None) -> Mutant | None:
        with self.lock:
            f, n = self.streak.get(worker, ("", 0))
            if not (current and current == f and n < self.BATCH and self.by_file.get(f)):
                live = [g for g, ms in self.by_file.items() if ms]
                if not live:
                    return None
                f = min(live, key=lambda g: (1 - len(self.by_file[g]) / self.total[g], g != current, g))
                n = 0
            self.streak[worker] = (f, n + 1)
            return self.by_file[f].pop()


def run_mutant(w: Worker, m: Mutant, paths: list[str], timeouts: dict[str, float]) -> None:
    """Build and test `m` in the stages `paths` (ENGINE, then the module, then the module
    forcing each path), until one kills it. A mutant whose module is the unmutated one is
    "same-binary"."""
    start = time.monotonic()
    w.put(m)
    try:
        for path in paths:
            if path == SPEED:   # the mutant's module built at the release flags
                if not w.speed_base:
                    continue
                w.setup(RELEASE)
                ok, out = w.build(RELEASE)
                if not ok:   # the released module would not build (a warning only at -O3)
                    m.paths[path] = m.status = "not-compiled"
                    m.killed_by = f"{RELEASE}: " + (re.findall(r"error: .*", out) or [""])[0][:200]
                    return
                if digest(w.product(RELEASE)) == w.ready[RELEASE]:
                    m.paths[path] = "same-binary"   # as fast as the unmutated module
                    continue
                result, by = w.test_speed()
                m.paths[path] = result
                if result == "survived":
                    m.speed = by
                else:
                    m.status, m.killed_by = result, f"{path}: {by}"
                    return
                continue
            w.setup(path)
            ok, out = w.build(path)
            if not ok:
                m.paths[path] = "not-compiled"
                if path in (ENGINE, "default"):
                    m.status = "not-compiled"
                    m.killed_by = f"{path}: " + (re.findall(r"error: .*", out) or [""])[0][:200]
                    return
                continue
            key = (path, digest(w.product(path)))
            if key[1] == w.ready[path]:
                m.paths[path] = "same-binary"
                if path == "default":   # the module users get is the same
                    m.status = "same-binary"
                    return
                continue
            if key not in w.seen:   # a program already tested gives the same result again
                w.seen[key] = w.test(path, timeouts[path])
            result, by = w.seen[key]
            m.paths[path] = result
            if result != "survived":
                m.status = result
                m.killed_by = f"{path}: {by}"
                return
        m.status = "survived"
    except OutOfTime:
        m.status, m.paths = "not-run", {}
    finally:
        m.seconds = round(time.monotonic() - start, 1)


# --- report ---------------------------------------------------------------------------------

COLUMNS = ["generated", "dropped", "sampled-out", "not-compiled", "compiled", "same-binary",
           "killed", "timeout", "survived", "layout", "equivalent", "not-run", "score", "raw"]
SCORES = ("score", "raw")


def score(row: dict, listed: bool = True) -> float | None:
    """(killed + timeout) over the mutants built and run whose module differs from the
    unmutated one, less the listed equivalents (`listed`) or with them counted as survivors
    (raw). The layout column counts as survivors in both."""
    denominator = row["compiled"] - row["same-binary"] - (row["equivalent"] if listed else 0)
    return None if denominator <= 0 else (row["killed"] + row["timeout"]) / denominator


def percent(value: float | None) -> str:
    return "-" if value is None else f"{100 * value:.1f}%"


def table(mutants: list[Mutant], counts: dict, previous: dict | None,
          comparable: bool) -> tuple[str, dict]:
    rows: dict[str, dict] = {}
    for f in folder_order({m.folder for m in mutants} | {folder_of(c) for c in counts}):
        rows[f] = {c: 0 for c in COLUMNS if c not in SCORES}
    for rel, c in counts.items():
        r = rows[folder_of(rel)]
        r["generated"] += c["generated"]
        r["dropped"] += c["same-text"] + c["rule-dropped"]
        r["sampled-out"] += c.get("sampled-out", 0)
    for m in mutants:
        r = rows[m.folder]
        if m.status in ("not-compiled", "not-run"):
            r[m.status] += 1
            continue
        r["compiled"] += 1
        key = {"killed": "killed", "timeout": "timeout", "same-binary": "same-binary"}.get(m.status)
        if key:
            r[key] += 1
        elif m.status == "survived":
            r["equivalent" if m.equivalent else "layout" if m.layout else "survived"] += 1
    total = {c: sum(r[c] for r in rows.values()) for c in COLUMNS if c not in SCORES}
    rows["all"] = total
    for r in rows.values():
        r["score"] = score(r)
        r["raw"] = score(r, listed=False)
    prev_rows = (previous or {}).get("table", {}) if comparable else {}
    head = ["folder", *COLUMNS] + (["before", "raw-before"] if prev_rows else [])
    lines = [head]

    for f, r in rows.items():
        cells = [f] + [str(r[c]) for c in COLUMNS if c not in SCORES]
        cells += [percent(r["score"]), percent(r["raw"])]
        if prev_rows:
            p = prev_rows.get(f, {})
            cells += [percent(p.get("score")), percent(p.get("raw"))]
        lines.append(cells)
    widths = [max(len(row[i]) for row in lines) for i in range(len(head))]
    text = "\n".join("  ".join(c.rjust(w) if i else c.ljust(w) for i, (c, w) in
                               enumerate(zip(row, widths))) for row in lines)
    return text, rows


def one_line(text: str) -> str:
    return " \\n ".join(part.strip() for part in text.split("\n"))


def report(saved: dict, mutants: list[Mutant], previous: dict | None) -> dict:
    """Mark the listed equivalents among the survivors, print the table and the other
    survivors; the table's rows."""
    equivalents = read_equivalents(EQUIVALENTS)
    for m in mutants:
        m.equivalent = m.layout = ""
        e = match_equivalent(m, equivalents) if m.status in ("survived", "killed", "timeout") else None
        if e and m.status == "survived":
            if e.heading:
                m.layout = e.reason
            else:
                m.equivalent = e.reason
            e.used += 1
        elif e:
            print(f"mutants: listed as equivalent but killed ({m.killed_by}): {m.file}:{m.line}: "
                  f"{one_line(m.original)} ==> {one_line(m.mutated)}  "
                  f"[{EQUIVALENTS.name} line {e.line}]")
    s = saved["settings"]
    same = ("files", "sample", "start", "paths", "allocations", "rules")
    comparable = bool(previous) and all(previous.get("settings", {}).get(k) == s.get(k)
                                        for k in same)
    text, rows = table(mutants, saved["counts"], previous, comparable)
    print()
    print(text)
    base = saved["baseline_seconds"]
    base = base if isinstance(base, dict) else {"default": base}
    baseline = "; baseline " + ", ".join(f"{p} {t} s" for p, t in base.items()) if base else ""
    print("\nscore = (killed + timeout) / (compiled - same-binary - equivalent), the listed "
          "equivalents counted out; raw = (killed + timeout) / (compiled - same-binary), every "
          "survivor counted; a timeout is a mutant that hung the suite; layout = survived, listed "
          f"as {LAYOUT_HEADING!r}; compiled = built and run; {saved['seconds']} s{baseline}")
    a = rows["all"]
    if a["raw"] is not None:
        print(f"all: score {percent(a['score'])}, raw {percent(a['raw'])}: {a['killed']} killed "
              f"and {a['timeout']} timeouts of {a['compiled'] - a['same-binary']} mutants that "
              f"built a module of their own, {a['equivalent']} of them listed as equivalent and "
              f"{a['layout']} under {LAYOUT_HEADING!r}")
    unbuilt = sum(1 for m in mutants if m.status == "not-run" and m.carried == "listed")
    if unbuilt:
        print(f"mutants: {unbuilt} mutants that {EQUIVALENTS.name} names were not built "
              "(MUTANT_LISTED=skip): counted as not run")
    not_run = sum(1 for m in mutants if m.status == "not-run") - unbuilt
    if not_run:
        print(f"mutants: the time budget ran out: {not_run} mutants were not run")
    layout = sorted((m for m in mutants if m.status == "survived" and m.layout),
                    key=lambda m: (m.file, m.line, m.id))
    if layout:
        print(f"\n{len(layout)} surviving mutants listed as {LAYOUT_HEADING!r}:")
        for m in layout:
            print(f"{m.file}:{m.line}: {one_line(m.original)}  ==>  {one_line(m.mutated)}")
    survivors = sorted((m for m in mutants if m.status == "survived" and not m.equivalent
                        and not m.layout), key=lambda m: (m.file, m.line, m.id))
    if survivors:
        print(f"\n{len(survivors)} surviving mutants not in {EQUIVALENTS.relative_to(ROOT)}:")
        for m in survivors:
            where = ",".join(p for p, r in m.paths.items() if r == "survived")
            print(f"{m.file}:{m.line}: {one_line(m.original)}  ==>  {one_line(m.mutated)}  [{where}]")
    if s.get("listed") == "only":
        report_listed(saved, mutants, equivalents)
    elif not s.get("sample") and not s.get("retry") and not not_run and not unbuilt:
        for e in equivalents:
            if not e.used and e.file in saved["counts"]:
                print(f"mutants: {EQUIVALENTS.name} line {e.line} matches no surviving mutant: "
                      f"{e.file}: {e.shown}")
    return rows


def report_listed(saved: dict, mutants: list[Mutant], equivalents: list[Equivalent]) -> None:
    """With MUTANT_LISTED=only: what the mutants of each entry of the files asked for did."""
    for m in mutants:
        e = match_equivalent(m, equivalents)
        if e:
            e.outcomes.append(m)
    asked = [e for e in equivalents if e.file in saved["counts"]]
    tally: dict[str, int] = {}
    lines = []
    for e in asked:
        found = sorted({m.status + (f" ({m.killed_by})" if m.killed_by else "") for m in e.outcomes})
        statuses = {m.status for m in e.outcomes}
        kind = ("matches nothing" if not statuses else
                "killed" if statuses & {"killed", "timeout"} else
                "survived" if "survived" in statuses else
                "same binary" if "same-binary" in statuses else
                "not compiled" if statuses == {"not-compiled"} else "not run")
        tally[kind] = tally.get(kind, 0) + 1
        lines.append(f"{EQUIVALENTS.name} line {e.line}: {kind}: {e.file}: {e.shown}"
                     + (f"  [{'; '.join(found)}]" if found else ""))
    print(f"\n{len(asked)} entries of {EQUIVALENTS.name} in the files asked for: "
          + ", ".join(f"{n} {k}" for k, n in sorted(tally.items())))
    for line in lines:
        print(line)


def load_saved(path: Path) -> dict:
    """A saved run: results.json or progress.json, or either compressed with gzip (.gz)."""
    data = path.read_bytes()
    return json.loads(gzip.decompress(data) if path.suffix == ".gz" else data)


def write_decided(path: Path, mutants: list[Mutant], commit: str) -> None:
    """The mutants decided so far, in the form MUTANT_RESUME reads (compressed for .gz)."""
    decided = [{k: v for k, v in asdict(m).items() if k not in ("text", "equivalent", "layout")}
               for m in mutants if m.status not in ("pending", "not-run")]
    data = (json.dumps({"commit": commit, "mutants": decided}, indent=0) + "\n").encode()
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_bytes(gzip.compress(data, mtime=0) if path.suffix == ".gz" else data)
    tmp.replace(path)


def saved_mutants(saved: dict) -> list[Mutant]:
    """The mutants of a saved run. One saved before mutants were numbered within their file
    held every mutant of its files, and is numbered as it is read."""
    mutants = [Mutant(**{k: v for k, v in d.items() if k in Mutant.__dataclass_fields__})
               for d in saved["mutants"]]
    if any("repeat" not in d for d in saved["mutants"]):
        number_repeats(mutants)
    return mutants


def report_saved(path: Path) -> int:
    """Print the report of a saved run again, with the equivalent list as it is now."""
    saved = load_saved(path)
    mutants = saved_mutants(saved)
    report(saved, mutants, None)
    return 0


# --- main -----------------------------------------------------------------------------------

def settings_from(argv: list[str]) -> argparse.Namespace:
    env = os.environ.get
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                epilog="The settings and the report: tools/mutation/README.md.")
    p.add_argument("files", nargs="*", default=(env("MUTANT_FILES") or " ".join(default_files())).split())
    p.add_argument("--jobs", type=int, default=int(env("MUTANT_JOBS") or os.cpu_count() or 2))
    p.add_argument("--seconds", type=float, default=float(env("MUTANT_SECONDS") or 5400))
    p.add_argument("--sample", type=int, default=int(env("MUTANT_SAMPLE") or 0))
    p.add_argument("--start", type=int, default=int(env("MUTANT_START") or 1))
    p.add_argument("--timeout", type=float, default=float(env("MUTANT_TIMEOUT") or 0))
    p.add_argument("--paths", choices=["all", "scan", "default"], default=env("MUTANT_PATHS") or "all",
                   help="which survivors of the default build also run the builds that force a "
                        "path: all, those of src/scan/, or none")
    p.add_argument("--allocations", choices=["on", "off"], default=env("MUTANT_ALLOCATIONS") or "on",
                   help="on: the survivors also run the allocation-failure tests against the "
                        "build whose operator new they make fail, as make allocations does")
    p.add_argument("--rules", choices=["curated", "universal"], default=env("MUTANT_RULES") or "curated")
    p.add_argument("--speed", choices=["on", "off"], default=env("MUTANT_SPEED") or "on",
                   help="on: a survivor's last stage counts the gate's workloads with callgrind "
                        f"and kills it when one takes more than {SLOWER:g}x the instructions "
                        "of the unmutated build")
    p.add_argument("--opt", default=env("MUTANT_OPT") or "-O1")
    p.add_argument("--report", type=Path, metavar="RESULTS",
                   help="print the report of a saved run (build/mutants/results.json) again")
    p.add_argument("--retry", type=Path, metavar="RESULTS", default=env("MUTANT_RETRY") or None,
                   help="run only the mutants that survived the saved run RESULTS and are not "
                        "in the equivalent list, found again by their text (after a fix)")
    p.add_argument("--resume", type=Path, metavar="RESULTS", action="append",
                   default=[Path(r) for r in (env("MUTANT_RESUME") or "").split(os.pathsep) if r],
                   help="keep the outcome of every mutant a saved run decided; run the rest")
    p.add_argument("--outcomes", type=lambda f: Path(f) if f else None, metavar="FILE",
                   default=os.environ.get("MUTANT_OUTCOMES", str(OUTCOMES)),
                   help="the campaign's outcomes (gzip for .gz; empty: none): carried on when "
                        "the file exists, and rewritten with every mutant decided")
    p.add_argument("--listed", choices=["run", "skip", "only"], default=env("MUTANT_LISTED") or "run",
                   help="run: build the mutants the equivalent list names like any other; skip: "
                        "do not build them (they count as not run); only: build only them, "
                        "never carried, and report what each entry's mutants did")
    a = p.parse_args(argv)
    if a.outcomes and a.outcomes.exists() and a.outcomes not in a.resume:
        a.resume.append(a.outcomes)
    return a


def mutant_key(m: Mutant) -> tuple[str, str, str, str, int]:
    return m.file, squash(m.context), squash(m.original), squash(m.mutated), m.repeat


def decided_in(paths: list[Path], current: str) -> dict[tuple[str, str, str, str, int], dict]:
    """The mutants that the saved runs decided, by file, line above, text and number among
    those alike: their saved outcome. Only those decided on the basis `current` (basis(): every
    file, the flags, the settings, the tools, as they are now) count; a survivor counts as
    decided only if the equivalent list names it now."""
    equivalents = read_equivalents(EQUIVALENTS)
    found: dict[tuple[str, str, str, str, int], dict] = {}
    for path in paths:
        saved = load_saved(path)
        for m in saved_mutants(saved):
            if not m.context or not m.basis or m.basis != current:
                continue
            if m.status in ("not-compiled", "killed", "same-binary") or (
                    m.status == "survived" and match_equivalent(m, equivalents)):
                found.setdefault(mutant_key(m), {
                    "status": m.status, "paths": m.paths, "killed_by": m.killed_by,
                    "seconds": m.seconds, "carried": m.carried or saved["commit"][:12]})
    return found


def survivors_of(path: Path) -> set[tuple[str, str, str]]:
    """The surviving mutants of a saved run that the equivalent list does not name, as
    (file, original, mutated) with their text squashed."""
    saved = load_saved(path)
    equivalents = read_equivalents(EQUIVALENTS)
    found = set()
    for m in saved_mutants(saved):
        if m.status == "survived" and match_equivalent(m, equivalents) is None:
            found.add((m.file, squash(m.original), squash(m.mutated)))
    return found


class Run:
    """One run of the tool, step by step: the settings, the mutants, the workers and the budget
    that the steps share."""

    def __init__(self, a: argparse.Namespace):
        self.a = a
        self.started = time.monotonic()
        self.budget = Budget(a.seconds)
        self.basis = basis(a)
        self.commit = subprocess.run(["git", "rev-parse", "HEAD"], capture_output=True, text=True,
                                     cwd=ROOT).stdout.strip()
        self.mutants: list[Mutant] = []
        self.counts: dict[str, dict] = {}     # file -> what was generated, dropped, sampled out
        self.generated: dict[str, set] = {}   # file -> the keys of all its mutants, sampled or not
        self.workers: list[Worker] = []
        self.base_workers: dict[str, Worker] = {}   # build -> the worker that runs its baseline
        self.in_engine: set[str] = set()
        # The syntax check: the translation units that include each file, the flags and the
        # precompiled header of worker 0's module build, and the folder of its overlays.
        self.includers: dict[str, list[str]] = {}
        self.flags: list[str] = []
        self.pch = Path()
        self.checks = OUT / "check"
        self.base_seconds: dict[str, float] = {}
        self.timeouts: dict[str, float] = {}

    def elapsed(self) -> str:
        return f"{time.monotonic() - self.started:.0f} s"

    # 1. generate
    def generate(self) -> None:
        a = self.a
        files = source_files(a.files)
        retry = survivors_of(a.retry) if a.retry else None
        if retry is not None:
            files = [f for f in files if any(f == r[0] for r in retry)]
        print(f"mutants: {len(files)} files, {a.jobs} workers, budget {a.seconds:.0f} s"
              f"{f', at most {a.sample} mutants a file (start {a.start})' if a.sample else ''}",
              flush=True)
        with cf.ThreadPoolExecutor(a.jobs) as ex:
            for rel, (ms, c) in zip(files, ex.map(lambda f: generate(f, a.rules), files)):
                for m in ms:
                    m.basis = self.basis
                self.generated[rel] = {mutant_key(m) for m in ms}
                if a.sample and len(ms) > a.sample:
                    keep = random.Random(f"{a.start}:{rel}").sample(range(len(ms)), a.sample)
                    c["sampled-out"] = len(ms) - a.sample
                    ms = [ms[i] for i in sorted(keep)]
                if retry is not None:
                    ms = [m for m in ms if (m.file, squash(m.original), squash(m.mutated)) in retry]
                    c["sampled-out"] = c["generated"] - c["same-text"] - len(ms)  # not retried
                self.counts[rel] = c
                self.mutants.extend(ms)
        print(f"mutants: {sum(c['generated'] for c in self.counts.values())} generated, "
              f"{len(self.mutants)} to run ({self.elapsed()})", flush=True)

    def carry_on(self) -> None:
        """The mutants that saved runs decided keep their outcome; with MUTANT_LISTED=skip, those
        the equivalent list names are not built and count as not run; with only, nothing is
        carried and only those are built."""
        a = self.a
        if a.listed == "only":
            equivalents = read_equivalents(EQUIVALENTS)
            kept = [m for m in self.mutants if match_equivalent(m, equivalents)]
            for rel, c in self.counts.items():
                c["sampled-out"] = c.get("sampled-out", 0) + sum(
                    1 for m in self.mutants if m.file == rel) - sum(1 for m in kept if m.file == rel)
            self.mutants = kept
            print(f"mutants: {len(kept)} mutants that {EQUIVALENTS.name} names, each built afresh",
                  flush=True)
            return
        if a.resume:
            decided = decided_in(a.resume, self.basis)
            # A survivor of a run without a stage that this run has runs again.
            optional = self.optional_stages()
            for m in self.mutants:
                d = decided.get(mutant_key(m))
                if d and d.get("status") == "survived" and any(
                        st not in d.get("paths", {}) for st in optional):
                    d = None
                if d:
                    m.checked = True
                    for k, v in d.items():
                        setattr(m, k, v)
            carried = sum(1 for m in self.mutants if m.carried)
            print(f"mutants: {carried} decided in {len(a.resume)} saved runs, "
                  f"{len(self.mutants) - carried} to run", flush=True)
        if a.listed == "skip":
            equivalents = read_equivalents(EQUIVALENTS)
            listed = [m for m in self.mutants
                      if m.status == "pending" and match_equivalent(m, equivalents)]
            for m in listed:
                m.status, m.checked, m.carried = "not-run", True, "listed"
            print(f"mutants: {len(listed)} named in {EQUIVALENTS.name}, not built (not run)",
                  flush=True)

    def stages(self, m: Mutant) -> list[str]:
        """The builds that test `m`, in order."""
        forced = self.a.paths == "all" or (self.a.paths == "scan" and m.folder == "scan")
        return (([ENGINE] if m.file in self.in_engine else []) + (PATHS if forced else ["default"])
                + self.optional_stages())

    def optional_stages(self) -> list[str]:
        """The stages after the builds that the settings turn on, in order."""
        return [st for st, on in ((ALLOCATIONS, self.a.allocations), (SPEED, self.a.speed))
                if on == "on"]

    # 2. workers, and the baseline: the unmutated builds pass the tests
    def set_up_workers(self) -> None:
        a = self.a
        self.workers = [Worker(n, self.budget, a.opt) for n in range(a.jobs)]
        for w in self.workers:
            w.copy_tree()
        self.in_engine = engine_sources()
        needed = [p for p in [ENGINE, *PATHS, ALLOCATIONS]
                  if any(p in self.stages(m) for m in self.mutants if m.status == "pending")]
        if self.a.speed == "on" and shutil.which("valgrind") and any(
                m.status == "pending" for m in self.mutants):
            needed.append(RELEASE)   # the speed stage's build at the release flags
        base_builds = [p for p in needed if p != "default"]
        self.base_workers = {
            p: self.workers[base_builds.index(p) % len(self.workers)] if p in base_builds
            else self.workers[0] for p in needed}
        # Every worker builds the module and the engine's tests; the forced paths, a few workers.
        with cf.ThreadPoolExecutor(a.jobs) as ex:
            list(ex.map(lambda w: [w.setup(p) for p in ("default", ENGINE) if p in needed],
                        self.workers))
            list(ex.map(lambda p: self.base_workers[p].setup(p), base_builds))
        print(f"mutants: workers ready ({self.elapsed()}); baseline ({', '.join(needed)})",
              flush=True)

    def baseline(self, path: str) -> float:
        """The seconds that the tests of the unmutated build `path` take; they must pass."""
        t = time.monotonic()
        result, by = self.base_workers[path].test(path, max(self.a.seconds, 600), record=True)
        if result != "survived":
            raise SystemExit(f"mutants: the unmutated {path} build fails its tests ({result}: {by})")
        return time.monotonic() - t

    def run_baselines(self, queue: Queue) -> None:
        """The baseline of every build, with the syntax check of the mutants beside it, in
        about the order the workers will take them."""
        a = self.a
        self.prepare_syntax_check()
        with cf.ThreadPoolExecutor(a.jobs) as ex:
            base = {p: ex.submit(self.baseline, p) for p in self.base_workers if p != RELEASE}
            n = max(1, a.jobs - len(base))
            order = queue.order()
            checkers = [ex.submit(self.check_until, order[i::n], list(base.values()))
                        for i in range(n)]
            self.base_seconds = {p: f.result() for p, f in base.items()}
            for f in checkers:
                f.result()
        self.timeouts = {p: a.timeout or (max(30.0, 20 * t) if p == ENGINE else max(60.0, 3 * t))
                         for p, t in self.base_seconds.items()}
        self.speed_baseline()
        print("mutants: baseline passes ("
              + ", ".join(f"{p} {t:.1f} s, timeout {self.timeouts[p]:.0f} s"
                          for p, t in self.base_seconds.items())
              + f"); {sum(m.checked for m in self.mutants)} checked, "
              f"{sum(m.status == 'not-compiled' for m in self.mutants)} do not compile "
              f"({self.elapsed()})", flush=True)

    def speed_baseline(self) -> None:
        """The counts of the gate's workloads with the unmutated module built at the release
        flags, for the speed stage."""
        if self.a.speed != "on":
            return
        if not shutil.which("valgrind"):
            print("mutants: no valgrind (tools/apt-install.sh valgrind as root): no speed stage",
                  flush=True)
            self.a.speed = "off"
            return
        if RELEASE not in self.base_workers:
            return
        t = time.monotonic()
        base = self.base_workers[RELEASE].speed_counts(RELEASE)
        if isinstance(base, str):
            raise SystemExit(f"mutants: the unmutated module at the release flags: {base}")
        for w in self.workers:
            w.speed_base = base
        print(f"mutants: the speed stage's counts of the unmutated module: "
              f"{time.monotonic() - t:.0f} s ({self.elapsed()})", flush=True)

    # 3. the syntax check runs beside the baseline
    def prepare_syntax_check(self) -> None:
        build = self.workers[0].build_dir("default")
        self.includers = includers()
        self.flags = compile_flags(build)
        self.pch = build / "pch" / "system.hpp"
        shutil.rmtree(self.checks, ignore_errors=True)
        self.checks.mkdir(parents=True)

    def check(self, m: Mutant) -> None:
        if m.checked or self.budget.over():
            return
        m.checked = True
        tus = self.includers.get(m.file) or []
        if tus and not syntax_check(m, m.file if m.file.endswith(".cpp") else tus[0],
                                    self.flags, self.pch, self.checks):
            m.status = "not-compiled"

    def check_until(self, mutants: list[Mutant], running: list[cf.Future]) -> None:
        """Check `mutants` until every one of `running` is done."""
        for m in mutants:
            if all(f.done() for f in running):
                return
            self.check(m)

    # 4. check the rest, build and test
    def build_and_test(self, queue: Queue) -> None:
        done = [0]
        lock = threading.Lock()
        saved_at = [time.monotonic()]

        def work(w: Worker) -> None:
            try:
                while not self.budget.over():
                    m = queue.next(w.n, w.current)
                    if m is None:
                        break
                    self.check(m)
                    if m.status != "pending":
                        continue
                    run_mutant(w, m, self.stages(m), self.timeouts)
                    with lock:
                        done[0] += 1
                        if m.status == "survived":  # as it happens, for a long run
                            print(f"mutants: survived: {m.file}:{m.line}: {one_line(m.original)}"
                                  f"  ==>  {one_line(m.mutated)}"
                                  + (f"  (speed: {m.speed})" if m.speed else ""), flush=True)
                        if done[0] % 100 == 0:
                            print(f"mutants: {done[0]} built and tested ({self.elapsed()})",
                                  flush=True)
                        if time.monotonic() - saved_at[0] > 300:
                            self.save_progress()
                            saved_at[0] = time.monotonic()
            finally:
                w.put(None)

        with cf.ThreadPoolExecutor(self.a.jobs) as ex:
            running = [ex.submit(work, w) for w in self.workers]
            try:
                for f in running:
                    f.result()
            except KeyboardInterrupt:   # the workers end their current step, then the report
                self.budget.stopped.set()
                print("mutants: interrupted; reporting what was run", flush=True)
        for m in self.mutants:
            if m.status == "pending":
                m.status = "not-run"
        self.save_progress()

    def save_progress(self) -> None:
        write_decided(OUT / "progress.json", self.mutants, self.commit)

    def save_outcomes(self) -> None:
        """Every mutant decided, into MUTANT_OUTCOMES. The saved outcomes of the mutants this
        run did not run stay as they were: those of the files it did not mutate, and those of
        its files that its sample, its retry or its budget left out; those of lines its files
        no longer have go."""
        ran = {mutant_key(m) for m in self.mutants if m.status != "not-run"}
        others: dict[tuple[str, str, str, str, int], Mutant] = {}
        for path in self.a.resume:
            for m in saved_mutants(load_saved(path)):
                k = mutant_key(m)
                if k in ran or m.basis != self.basis:
                    continue
                if m.file not in self.generated or k in self.generated[m.file]:
                    others.setdefault(k, m)
        write_decided(self.a.outcomes, self.mutants + list(others.values()), self.commit)

    def execute(self) -> None:
        """Set-up, baselines, builds and tests of the mutants left to run, within the budget
        counted from the run's start: what it does not reach is not run. Then the outcomes
        and the report."""
        pending = [m for m in self.mutants if m.status == "pending"]
        if pending:
            queue = Queue(pending, self.a.start)
            step = "setting up the workers"
            try:
                self.set_up_workers()
                step = "running the baselines"
                self.run_baselines(queue)
                step = "building and testing"
                self.build_and_test(queue)
            except OutOfTime:
                print(f"mutants: the time budget of {self.a.seconds:.0f} s ran out while {step} "
                      f"({self.elapsed()})", flush=True)
                for m in self.mutants:
                    if m.status == "pending":
                        m.status = "not-run"
                self.save_progress()
        else:   # every mutant carried: no build and no baseline
            print("mutants: nothing left to run", flush=True)
            self.save_progress()
        if self.a.outcomes:
            self.save_outcomes()
        self.report()

    # 5. report
    def report(self) -> None:
        previous = None
        results = OUT / "results.json"
        if results.exists():
            try:
                previous = json.loads(results.read_text())
                shutil.copy2(results, OUT / "results-previous.json")
            except (OSError, ValueError):
                previous = None
        saved = {
            "settings": {k: (str(v) if isinstance(v, Path) else v) for k, v in vars(self.a).items()
                         if k != "report"},
            "commit": self.commit,
            "seconds": round(time.monotonic() - self.started),
            "baseline_seconds": {p: round(t, 1) for p, t in self.base_seconds.items()},
            "timeouts": self.timeouts,
            "counts": self.counts,
        }
        rows = report(saved, self.mutants, previous)
        saved["table"] = rows
        saved["mutants"] = [{k: v for k, v in asdict(m).items() if k != "text"} for m in self.mutants]
        results.write_text(json.dumps(saved, indent=1, default=str) + "\n")


def main(argv: list[str]) -> int:
    a = settings_from(argv)
    # A run started in the background inherits an ignored SIGINT: both it and SIGTERM end the
    # run with its report.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    if hasattr(signal, "SIGTERM"):
        signal.signal(signal.SIGTERM, signal.default_int_handler)
    if a.report:
        return report_saved(a.report)
    OUT.mkdir(parents=True, exist_ok=True)
    run = Run(a)
    run.generate()
    run.carry_on()
    run.execute()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
