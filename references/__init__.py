"""What the module is checked against, shared by the tests, the benchmark and the fuzzers:
the plain Python model of both functions (model), the comparison of a call with the model's
(agreement), the characters and words that generated inputs are made of (inputs), random
sessions of changing configurations (changes_during_calls), and, in engine/, the matching
engine's reference matcher and case generator in C++."""
