# Every target sets up what it needs on a fresh machine: a Python 3.13 venv in .venv
# (PYTHON=/path/to/python3.13 picks the interpreter), the PyPI packages, and the build.
VENV   ?= .venv
PY     := $(VENV)/bin/python
BUILD  ?= build/release

.PHONY: all build demo test bench asan paths fuzz mutants dist clean

all: test

$(VENV)/.bootstrapped: requirements-dev.txt scripts/bootstrap.sh scripts/find-python.sh
	VENV=$(VENV) scripts/bootstrap.sh

# Incremental: scikit-build-core keeps its CMake tree in $(BUILD).
build: $(VENV)/.bootstrapped
	$(PY) -m pip install -q --no-build-isolation --no-deps \
	    -Cbuild-dir=$(BUILD) $(PIP_BUILD_FLAGS) .

demo: build
	$(PY) demo/demo.py

test: build
	$(PY) -m pytest -q tests

# The module against the plain Python model of the same algorithm and against public peers
# (requirements-bench.txt, installed one by one: one that fails is reported and skipped);
# see README "Benchmark".
bench: build
	@for req in $$(grep -v '^#' requirements-bench.txt); do \
	    $(PY) -m pip install -q "$$req" || echo "bench: $$req did not install; the benchmark skips it"; \
	done
	$(PY) bench/bench.py $(BENCH_FLAGS)

# Release artefacts: an sdist, and a wheel built from that sdist, in dist/.
dist: $(VENV)/.bootstrapped
	rm -rf dist
	$(PY) -m build --outdir dist .

# The whole test suite against an AddressSanitizer/UBSan build in .venv-asan (build/asan).
asan:
	scripts/asan.sh

# The table and model tests against sanitized builds that force one scan path for every
# call: the index of the text's spans, then the phrase trie (ASCII and general scans).
PATH_TESTS := tests/test_process_text.py tests/test_parse_text_to_actions.py \
              tests/test_model_properties.py tests/test_scan_paths.py
paths:
	FORCE_PATH=spans scripts/asan.sh $(PATH_TESTS)
	FORCE_PATH=trie scripts/asan.sh $(PATH_TESTS)

# Bounded fuzz run of both functions against the Python model (FUZZ_SECONDS, FUZZ_JOBS).
fuzz: build
	scripts/fuzz.sh

# Mutation testing of the C++ sources (universalmutator), each mutant built and run against
# the table and model tests in parallel: MUTANT_FILES, MUTANT_JOBS, MUTANT_SECONDS,
# MUTANT_SAMPLE, MUTANT_PATHS (see scripts/mutants.py). Results in build/mutants/.
mutants: $(VENV)/.bootstrapped requirements-mutants.txt
	$(PY) -m pip install -q -r requirements-mutants.txt
	$(PY) scripts/mutants.py

clean:
	rm -rf build dist wheelhouse $(VENV) .venv-asan
