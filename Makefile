# Every target sets up what it needs on a fresh machine: a Python 3.13 venv in .venv
# (PYTHON=/path/to/python3.13 picks the interpreter), the PyPI packages, and the build. The
# demo and the benchmark need only the module's build requirements; the tests and the other
# maintainer's targets add the packages of requirements-dev.txt.
VENV   ?= .venv
PY     := $(VENV)/bin/python
BUILD  ?= build/release
# The CMake tree of the matching engine's own C++ tests.
ENGINE_BUILD ?= build/engine-tests
# Warnings are errors in our own builds (WERROR=OFF turns that off); a user's pip install
# of the sdist never makes them errors.
WERROR ?= ON
# Compiling through ccache where it is installed lets the build for the allocation-failure tests
# take the release build's objects of every file that its define leaves alone.
CCACHE ?= $(if $(shell command -v ccache 2>/dev/null),ON,OFF)
BUILD_OPTIONS := -Ccmake.define.DICTATION_TEXT_WERROR=$(WERROR) -Ccmake.define.DICTATION_TEXT_CCACHE=$(CCACHE) $(PIP_BUILD_FLAGS)
# What the module is built from; the folders of src/ too, so that a new or removed file rebuilds.
SOURCES := $(shell find src) CMakeLists.txt pyproject.toml dictation_text.pyi

.PHONY: all build demo demo-audio test test-audio engine-tests bench gate instruction-baselines allocations asan paths sanitizers fuzz mutants dist dist-test windows windows-rules clean FORCE

all: test

$(VENV)/.bootstrapped: pyproject.toml tools/bootstrap.sh tools/find-python.sh
	VENV=$(VENV) tools/bootstrap.sh build

# The test and maintainer packages, added to the same venv without building the module again.
DEV := $(VENV)/.dev
$(DEV): requirements-dev.txt | $(VENV)/.bootstrapped
	VENV=$(VENV) tools/bootstrap.sh dev

# The build options in use, rewritten only when they change, so that a change rebuilds.
$(VENV)/.build-options: FORCE | $(VENV)/.bootstrapped
	@echo '$(BUILD_OPTIONS)' | cmp -s - $@ || echo '$(BUILD_OPTIONS)' > $@

# pip runs only when a source or an option changed since the last build; scikit-build-core
# keeps its CMake tree in $(BUILD), so that a rebuild compiles only what changed.
build: $(VENV)/.built
$(VENV)/.built: $(VENV)/.bootstrapped $(VENV)/.build-options $(SOURCES)
	@echo "build: compiling the module and installing it into $(VENV) (about 30 s from scratch)"
	$(PY) -m pip install -v --no-build-isolation --no-deps -Cbuild-dir=$(BUILD) $(BUILD_OPTIONS) .
	@touch $@

demo: build
	$(PY) demo/demo.py --tour

# The packages of the audio extra of pyproject.toml (the offline recogniser), installed into
# the venv without building the module again.
$(VENV)/.audio: pyproject.toml | $(VENV)/.bootstrapped
	$(PY) -c "import tomllib; print(*tomllib.load(open('pyproject.toml', 'rb'))['project']['optional-dependencies']['audio'], sep='\n')" \
	    | $(PY) -m pip install -r /dev/stdin
	@touch $@

# The demo on the recordings of demo/audio, heard by the offline recogniser.
demo-audio: build $(VENV)/.audio
	$(PY) demo/demo.py --config demo/config.audio.json --audio demo/audio/*.wav

# The recogniser's tests for real: with the audio extra installed, they may not be skipped.
test-audio: build $(DEV) $(VENV)/.audio
	DICTATION_TEXT_AUDIO=required $(PY) -m pytest -q tests/test_demo_audio.py

# The engine's C++ tests first (a few seconds once built), then the Python suite on every
# CPU (pytest-xdist), each test file on one worker. Where doctest cannot be had, one line says
# that the engine's tests were skipped and how to get doctest, and the suite runs all the same;
# ENGINE_TESTS=required (CI) makes that an error. ENGINE_FLAGS passes more CMake options to the
# engine's build.
PYTEST_JOBS ?= -n auto --dist loadfile
ENGINE_TESTS ?=
ENGINE_RUN = VENV=$(VENV) tools/engine-tests.sh $(ENGINE_BUILD) -DDICTATION_TEXT_WERROR=$(WERROR) $(ENGINE_FLAGS)
test: build $(DEV)
	@ENGINE_TESTS=$(ENGINE_TESTS) $(ENGINE_RUN)
	$(PY) -m pytest -q $(PYTEST_JOBS) tests

# The matching engine's own C++ tests alone (tests/engine, doctest), built with CMake in
# $(ENGINE_BUILD); only what changed is compiled again. Asked for by name, they need doctest.
engine-tests: $(VENV)/.bootstrapped
	@ENGINE_TESTS=required $(ENGINE_RUN)

# The module against the plain Python model of the same algorithm and against public peers
# (bench/requirements.txt, installed one by one: one that fails is reported and skipped);
# see bench/README.md.
bench: build
	@for req in $$(grep -v '^#' bench/requirements.txt); do \
	    $(PY) -m pip install -q "$$req" || echo "bench: $$req did not install; the benchmark skips it"; \
	done
	$(PY) -m bench.bench $(BENCH_FLAGS)

# The gate on instruction counts (bench/gate.py): the benchmark's workloads counted by
# callgrind, each against its baseline in bench/instruction_baselines.json (3% up fails, 10%
# down too, bounds kept in bench/gate.py), and every rise of a baseline in the file's history
# with its reason; valgrind is Debian's package, installed when this runs as root. About a minute.
gate: build
	tools/apt-install.sh valgrind
	$(PY) -m bench.gate --module-dir $(BUILD)

# Rewrites the baselines of the gate from the counts of this build (a speed-up lowers them; a
# change that makes a workload slower on purpose raises them). A count that rises takes
# REASON="why", written beside it; without one nothing is written.
export REASON ?=
instruction-baselines: build
	tools/apt-install.sh valgrind
	$(PY) -m bench.gate --module-dir $(BUILD) --write --reason "$$REASON"

# Release artefacts in dist/: the sdist, and a wheel built from it and repaired to a
# manylinux wheel by auditwheel.
dist: $(DEV)
	rm -rf dist
	$(PY) -m pip install -q -r tools/requirements-dist.txt
	$(PY) -m build --outdir dist/raw -Ccmake.define.DICTATION_TEXT_WERROR=$(WERROR) .
	PATH="$(abspath $(VENV)/bin):$$PATH" $(PY) -m auditwheel repair --wheel-dir dist dist/raw/*.whl
	mv dist/raw/*.tar.gz dist/
	rm -rf dist/raw
	@ls -1 dist

# The test suite against the repaired wheel, installed with its test extra into a fresh venv.
dist-test: dist
	tools/dist-test.sh

# Windows x64 as far as Linux can go (mingw-w64, Wine, CPython's Windows headers from Debian's
# python3.13 sources; tools/windows/build.py): the module built with -Wconversion
# -Wsign-conversion into build/windows/*.pyd and its exports checked, the engine's C++ tests
# built and run under Wine.
windows: $(VENV)/.bootstrapped
	WERROR=$(WERROR) $(PY) tools/windows/build.py

# The test suite with Windows' filesystem encoding and without _testcapi and the other _test*
# modules, as cibuildwheel's CPython on Windows has it (tools/windows/rules.sh).
windows-rules: build $(DEV)
	PYTEST_JOBS="$(PYTEST_JOBS)" tools/windows/rules.sh

# The engine's C++ tests and the whole test suite against AddressSanitizer/UBSan builds:
# build/asan-engine-tests, and the module in .venv-asan (build/asan).
asan:
	WERROR=$(WERROR) tools/asan.sh

# The tests marked forced_paths (the table and model tests) against sanitized builds that force
# one path for every call: the index of the text's spans, the phrase trie (ASCII and
# general scans), and the table and trie reused from a configuration's first call on. The
# paths are the values of CMake's DICTATION_TEXT_FORCE_PATH (CMakeLists.txt), which the
# mutation tool reads too; tools/paths.sh builds them and runs their suites side by side.
FORCED_PATHS := $(shell sed -n 's/^set_property(CACHE DICTATION_TEXT_FORCE_PATH PROPERTY STRINGS "" \(.*\))$$/\1/p' CMakeLists.txt)
paths:
	@test -n "$(FORCED_PATHS)" || { echo "paths: no forced paths in CMakeLists.txt" >&2; exit 1; }
	WERROR=$(WERROR) tools/paths.sh $(FORCED_PATHS)

# make asan and make paths at once, as CI runs them: the plain sanitized build first, the
# forced paths' builds after it, then the four suites side by side.
sanitizers:
	@test -n "$(FORCED_PATHS)" || { echo "sanitizers: no forced paths in CMakeLists.txt" >&2; exit 1; }
	WERROR=$(WERROR) tools/paths.sh --asan $(FORCED_PATHS)

# The allocation-failure tests against a build whose operator new the tests make fail
# (CMake's DICTATION_TEXT_FAIL_ALLOCATIONS), installed into $(ALLOCATIONS_BUILD)/site rather
# than into the venv; with DICTATION_TEXT_FAIL_ALLOCATIONS=required those tests may not skip.
ALLOCATIONS_BUILD ?= build/fail-allocations
allocations: $(DEV)
	$(PY) -m pip install -v --no-build-isolation --no-deps -Cbuild-dir=$(ALLOCATIONS_BUILD) \
	    $(BUILD_OPTIONS) -Ccmake.define.DICTATION_TEXT_FAIL_ALLOCATIONS=ON \
	    --target $(ALLOCATIONS_BUILD)/site --upgrade .
	DICTATION_TEXT_FAIL_ALLOCATIONS=required PYTHONPATH="$(abspath $(ALLOCATIONS_BUILD)/site)" \
	    $(PY) -m pytest -q -p no:cacheprovider tests/test_allocation_failures.py

# Bounded fuzz run (FUZZ_SECONDS in all, FUZZ_JOBS): the engine against its reference matcher
# (libFuzzer, Clang), both functions against the Python model (atheris, property tests).
fuzz: build $(DEV)
	WERROR=$(WERROR) tools/fuzz/run.sh

# Mutation testing of the C++ sources (universalmutator), each mutant built and run against
# the tests in parallel: MUTANT_FILES, MUTANT_JOBS, MUTANT_SECONDS, MUTANT_SAMPLE, ...
# (see tools/mutation/README.md). Results in build/mutants/. The suite's tests of the installed
# distribution read the module built into the venv.
mutants: build $(DEV) tools/mutation/requirements.txt
	$(PY) -m pip install -q -r tools/mutation/requirements.txt
	tools/apt-install.sh valgrind || echo "mutants: no valgrind: the speed stage is left out"
	$(PY) tools/mutation/mutants.py

clean:
	rm -rf build dist wheelhouse $(VENV) .venv-asan
