"""What the release artefacts promise: the licence travels with the module, the Windows wheel is
repaired with delvewheel, and CMake gives each compiler front end its own warning options.

The Windows and clang-cl parts cannot be built here; these tests check, on any platform, the
configuration that cibuildwheel and CMake read there.
"""

import importlib.metadata
import re
import shutil
import subprocess
import tomllib
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
CMAKELISTS = ROOT / "CMakeLists.txt"


def test_installed_distribution_carries_the_mit_licence():
    # make dist builds the wheel from the sdist, so there this also shows that the sdist has it.
    dist = importlib.metadata.distribution("dictation-text")
    assert dist.metadata["License-Expression"] == "MIT"
    licences = [f for f in dist.files if f.name == "LICENSE"]
    assert len(licences) == 1, dist.files
    assert licences[0].read_text(encoding="utf-8") == (ROOT / "LICENSE").read_text(encoding="utf-8")


def test_windows_wheel_is_repaired_with_delvewheel():
    # Under /MD the module imports MSVCP140.dll, which python.org's CPython does not ship.
    cibw = tomllib.loads((ROOT / "pyproject.toml").read_text(encoding="utf-8"))["tool"]["cibuildwheel"]
    assert "cp313-win_amd64" in cibw["build"]
    windows = cibw["windows"]
    assert windows["repair-wheel-command"] == "delvewheel repair -w {dest_dir} {wheel}"
    assert re.fullmatch(r"pip install delvewheel\S*", windows["before-build"])
    # Linux and macOS keep cibuildwheel's own repair (auditwheel, delocate).
    for section in (cibw, cibw["linux"], cibw["macos"]):
        assert "repair-wheel-command" not in section


def warning_branch():
    """The if/elseif block of CMakeLists.txt that picks the warning options."""
    blocks = re.findall(r"^if\(.*?^endif\(\)$", CMAKELISTS.read_text(encoding="utf-8"), re.S | re.M)
    return next(b for b in blocks if "/W4" in b)


COMPILERS = [
    # id, CMAKE_CXX_COMPILER_ID, CMAKE_CXX_COMPILER_FRONTEND_VARIANT, MSVC, options
    ("gcc", "GNU", "GNU", "", "-Wall;-Wextra;-Wpedantic"),
    ("clang", "Clang", "GNU", "", "-Wall;-Wextra;-Wpedantic"),
    ("apple-clang", "AppleClang", "GNU", "", "-Wall;-Wextra;-Wpedantic"),
    ("msvc", "MSVC", "MSVC", "1", "/W4;/utf-8;/permissive-"),
    ("clang-cl", "Clang", "MSVC", "1", "/W4;/utf-8;/permissive-"),  # its -Wall is -Weverything
    ("clang-cl-variant-only", "Clang", "MSVC", "", "/W4;/utf-8;/permissive-"),
]


@pytest.mark.skipif(shutil.which("cmake") is None, reason="needs cmake")
@pytest.mark.parametrize("compiler_id, frontend, msvc, options", [c[1:] for c in COMPILERS],
                         ids=[c[0] for c in COMPILERS])
def test_cmake_gives_each_front_end_its_warning_options(tmp_path, compiler_id, frontend, msvc, options):
    script = tmp_path / "warnings.cmake"
    script.write_text(
        "function(target_compile_options target scope)\n"
        '  message(STATUS "options: ${ARGN}")\n'
        "endfunction()\n"
        f"set(CMAKE_CXX_COMPILER_ID {compiler_id})\n"
        f"set(CMAKE_CXX_COMPILER_FRONTEND_VARIANT {frontend})\n"
        f'set(MSVC "{msvc}")\n' + warning_branch() + "\n",
        encoding="utf-8",
    )
    proc = subprocess.run(["cmake", "-P", str(script)], capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    assert re.findall(r"options: (.*)", proc.stdout) == [options]


def test_warnings_are_errors_only_when_asked_for():
    # A user's pip install of the sdist must not fail on a newer compiler's new warning.
    code = re.sub(r"#.*", "", CMAKELISTS.read_text(encoding="utf-8"))
    assert re.search(r'^option\(DICTATION_TEXT_WERROR "[^"]*" OFF\)$', code, re.M)
    assert re.search(r"COMPILE_WARNING_AS_ERROR \$\{DICTATION_TEXT_WERROR\}", code)
    assert not re.search(r"-Werror|/WX", code)
