"""The type stub dictation_text.pyi: true to the built module, installed with it, usable."""

import ast
import subprocess
import sys
from pathlib import Path

import dictation_text

ROOT = Path(__file__).resolve().parent.parent
STUB = ROOT / "dictation_text.pyi"
ALLOWLIST = Path(__file__).with_name("stubtest_allowlist.txt")
EXAMPLE = Path(__file__).with_name("typing_example.py")


def run(args, env, cwd):
    proc = subprocess.run(
        [sys.executable, *args], capture_output=True, text=True, env=env, cwd=cwd, timeout=300
    )
    return proc.returncode, proc.stdout + proc.stderr


def test_stub_matches_built_module(mypy_env, tmp_path):
    # Names, parameters, their order, kinds and defaults of the stub against the module.
    rc, out = run(
        ["-m", "mypy.stubtest", "dictation_text", "--allowlist", str(ALLOWLIST)],
        mypy_env,
        tmp_path,
    )
    assert rc == 0, out


def test_typed_usage_example_passes_strict_mypy_and_runs(mypy_env, tmp_path):
    # The example's `type: ignore` lines are misuses; --strict reports any that the stub
    # lets through as an unused ignore.
    rc, out = run(["-m", "mypy", "--strict", "--no-error-summary", str(EXAMPLE)], mypy_env, tmp_path)
    assert rc == 0, out
    rc, out = run([str(EXAMPLE)], None, tmp_path)
    assert (rc, out.strip()) == (0, "ok"), out


def test_installed_stub_is_the_repository_stub_and_mypy_finds_it(mypy_env, tmp_path):
    # Beside the module for IDEs and pyright; as the stub-only package for mypy.
    site = Path(dictation_text.__file__).parent
    for installed in (site / "dictation_text.pyi", site / "dictation_text-stubs" / "__init__.pyi"):
        assert installed.is_file(), f"{installed} is not installed"
        assert installed.read_bytes() == STUB.read_bytes(), f"{installed} is out of date"
    env = dict(mypy_env)
    del env["MYPYPATH"]
    env["MYPY_CACHE_DIR"] = str(tmp_path / "cache")
    snippet = tmp_path / "use.py"
    snippet.write_text(
        "import dictation_text\n"
        "from typing import assert_type\n"
        "assert_type(dictation_text.process_text('a', {}), str)\n",
        encoding="utf-8",
    )
    rc, out = run(["-m", "mypy", "--strict", "--no-error-summary", str(snippet)], env, tmp_path)
    assert rc == 0, out


def stub_typeddicts():
    """{type literal: field names in order} for each TypedDict class in the stub."""
    kinds = {}
    for node in ast.parse(STUB.read_text(encoding="utf-8")).body:
        if isinstance(node, ast.ClassDef) and any(
            isinstance(b, ast.Name) and b.id == "TypedDict" for b in node.bases
        ):
            fields = [s for s in node.body if isinstance(s, ast.AnnAssign)]
            kind_ann = next(f.annotation for f in fields if f.target.id == "type")
            kinds[ast.literal_eval(kind_ann.slice)] = [f.target.id for f in fields]
    return kinds


def test_action_typeddicts_have_the_keys_of_real_actions():
    actions = dictation_text.parse_text_to_actions(
        "say comma stop", {"comma": ","}, [("stop_key", "stop_mic", ["stop"])]
    )
    real = {a["type"]: list(a) for a in actions}
    assert set(real) == {"text", "symbol", "command"}
    assert stub_typeddicts() == real
