# The two commands a new user needs: `make run` and `make test`.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
BENCH_DIR := build/bench
FUZZ_DIR := build/fuzz
# Where `make install` puts the program; DESTDIR stages it (packages).
PREFIX ?= /usr/local
# Seconds each fuzzer runs for (make fuzz FUZZ_TIME=600).
FUZZ_TIME ?= 60
FUZZ_TARGETS := plan_data plan_metadata keyed_archive binary_plist templates template_previews \
  settings obj mtl pvr png jpeg strings

.PHONY: all deps run build install test test-build bench fuzz-build clang-check fuzz clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target tessary

# The program, its resources, the desktop entry that opens .tsy plans, their
# file type and the icon, under $(PREFIX) (staged under $(DESTDIR) if set).
install: build
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

run: build
	./$(RELEASE_DIR)/Source/App/tessary $(ARGS)

# -Og rather than -O1: with the sanitizers' checks in every function, GCC's
# variable tracking at -O1 took about half of each unit's compile time; -Og
# compiles in about half the time. -g1 keeps the line tables the sanitizers'
# reports need and leaves out variable and type records, which made objects
# three times larger and their links slow (TEST_DEBUG="-g" for a debugger).
TEST_DEBUG ?= -g1
test-build: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=ON \
	  "-DCMAKE_CXX_FLAGS_DEBUG=-Og $(TEST_DEBUG)" "-DCMAKE_C_FLAGS_DEBUG=-Og $(TEST_DEBUG)"
	cmake --build $(TEST_DIR) -j $(JOBS)

test: test-build
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF -DTESSARY_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	for b in $(BENCH_DIR)/bench/bench_*; do $$b; done

# libFuzzer over every outside input (Clang), not part of `make test`.
# fuzz-build only builds the fuzzers. Each fuzzer starts from its kept
# reproducers; new findings land in $(FUZZ_DIR)/corpus/<target> and crashes
# in $(FUZZ_DIR)/findings/<target>.
fuzz-build: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DTESSARY_TESTS=OFF -DTESSARY_FUZZ=ON \
	  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

# What CI asks of Clang: the fuzzers as `make fuzz` builds them, and the
# application and tools with them, so that code only GCC accepts is caught
# in every layer (Clang 14 lets no lambda capture a structured binding).
clang-check: fuzz-build
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target tessary make_demo_plans

fuzz: fuzz-build
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/findings/$$t && \
	  $(FUZZ_DIR)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_TIME) -timeout=10 -rss_limit_mb=4096 \
	    -artifact_prefix=$(FUZZ_DIR)/findings/$$t/ $(FUZZ_DIR)/corpus/$$t \
	    $$([ -d tests/Fuzz/reproducers/$$t ] && echo tests/Fuzz/reproducers/$$t) \
	    || exit 1; \
	done

clean:
	rm -rf build
