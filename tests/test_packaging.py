"""What the release artefacts promise: the licence travels with the module, the Windows wheel is
repaired with delvewheel, the release workflow builds the wheels that pyproject.toml configures,
the Linux wheel of make dist installs where manylinux_2_28 does, and CMake gives each compiler
front end its own warning options.

The Windows and clang-cl parts cannot be built here; these tests check, on any platform, the
configuration that cibuildwheel and CMake read there.
"""

import importlib.metadata
import importlib.util
import os
import re
import sys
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


WORKFLOW = ROOT / ".github" / "workflows" / "wheels.yml"
# The platform of a cibuildwheel identifier, and of a GitHub runner label.
PLATFORM_OF_BUILD = {"win": "windows", "manylinux": "linux", "macosx": "macos"}
PLATFORM_OF_RUNNER = {"windows": "windows", "ubuntu": "linux", "macos": "macos"}


def pyproject_builds():
    """{platform: the identifiers that pyproject.toml has cibuildwheel build there}."""
    cibw = tomllib.loads((ROOT / "pyproject.toml").read_text(encoding="utf-8"))["tool"]["cibuildwheel"]
    builds = {}
    for identifier in cibw["build"]:
        platform = PLATFORM_OF_BUILD[re.fullmatch(r"cp313-([a-z]+)_\w+", identifier).group(1)]
        builds.setdefault(platform, set()).add(identifier)
    return builds


def cibuildwheel_pin():
    """The cibuildwheel version of requirements-dev.txt."""
    text = (ROOT / "requirements-dev.txt").read_text(encoding="utf-8")
    return re.search(r"^cibuildwheel==(\S+)$", text, re.M).group(1)


def test_release_workflow_runs_cibuildwheel_on_every_platform_of_pyproject():
    yaml = pytest.importorskip("yaml", reason="reading the workflow needs PyYAML (requirements-dev.txt)")
    workflow = yaml.safe_load(WORKFLOW.read_text(encoding="utf-8"))
    job = workflow["jobs"]["wheels"]
    runners = job["strategy"]["matrix"]["os"]
    assert sorted(PLATFORM_OF_RUNNER[r.split("-")[0]] for r in runners) == sorted(pyproject_builds())
    assert job["runs-on"] == "${{ matrix.os }}"

    # pyproject.toml alone decides what is built, repaired and tested: nothing set here.
    for where in (workflow, job, *job["steps"]):
        assert not [k for k in where.get("env", {}) if k.startswith("CIBW_")], where
    commands = [line.strip() for step in job["steps"] for line in step.get("run", "").splitlines()]
    assert f"python -m pip install cibuildwheel=={cibuildwheel_pin()}" in commands
    assert [c for c in commands if "cibuildwheel --" in c] == ["python -m cibuildwheel --output-dir wheelhouse"]
    uploads = [s["with"] for s in job["steps"] if s.get("uses", "").startswith("actions/upload-artifact@")]
    assert [u["path"] for u in uploads] == ["wheelhouse/*.whl"]
    assert uploads[0]["if-no-files-found"] == "error"


@pytest.mark.parametrize("platform", sorted(PLATFORM_OF_RUNNER.values()))
def test_the_workflows_cibuildwheel_reads_the_builds_of_pyproject(platform):
    # The version the workflow installs parses the settings and selects exactly the builds
    # listed for the platform (its archs do not leave one out).
    if importlib.util.find_spec("cibuildwheel") is None:
        pytest.skip("needs cibuildwheel (requirements-dev.txt)")
    assert importlib.metadata.version("cibuildwheel") == cibuildwheel_pin()
    env = {k: v for k, v in os.environ.items() if not k.startswith("CIBW_")}
    proc = subprocess.run(
        [sys.executable, "-m", "cibuildwheel", "--platform", platform, "--print-build-identifiers"],
        capture_output=True, text=True, cwd=ROOT, env=env, timeout=120,
    )
    assert proc.returncode == 0, proc.stderr
    assert set(proc.stdout.split()) == pyproject_builds()[platform]


def test_the_linux_wheel_of_make_dist_installs_where_manylinux_2_28_does():
    wheels = sorted((ROOT / "dist").glob("*-manylinux*.whl"))
    if not wheels:
        pytest.skip("no manylinux wheel in dist/ (make dist builds it)")
    if importlib.util.find_spec("auditwheel") is None:
        pytest.skip("needs auditwheel (tools/requirements-dist.txt)")
    proc = subprocess.run([sys.executable, "-m", "auditwheel", "show", str(wheels[-1])],
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    # What the module's symbols allow, and what the wheel's name claims: glibc 2.28 or older.
    allowed = re.search(r'constrains\s+the\s+platform\s+tag\s+to\s+"manylinux_(\d+)_(\d+)_x86_64"', proc.stdout)
    assert allowed and (int(allowed[1]), int(allowed[2])) <= (2, 28), proc.stdout
    named = [tuple(map(int, t)) for t in re.findall(r"manylinux_(\d+)_(\d+)_x86_64", wheels[-1].name)]
    assert named and max(named) <= (2, 28), wheels[-1].name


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
