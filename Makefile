# make run   builds and starts Trevalux in run/ (its files land there)
# make test  builds and runs every test, in the optimised build and in an
#            AddressSanitizer + UndefinedBehaviorSanitizer build, the tests
#            of the threads in a ThreadSanitizer build, then the
#            exact tests of the kernels in the portable builds (x86-64
#            baseline and AVX2) and the library cross-compiled for aarch64
# make bench builds and runs the benchmarks against GMP
# make fuzz  builds the fuzz targets with clang and runs each for a minute
#            (FUZZ_SECONDS); make test runs each for a few seconds
# make bench-portable  runs the benchmark of every kernel family against
#            GMP in this machine's build and in the portable ones: one table
# make bench-long  runs whole long juggler sequences beside the GMP loop
#            (minutes): time ratio, peak memory per digit, system time
# make bench-scan  runs Trevalux --scan 1..1000000 beside the GMP scan on one
#            core (SCAN_ARGS for others: --jobs J --mpi N --runs K A..B)
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN  ?= build-asan
TSAN  ?= build-tsan
FUZZ  ?= build-fuzz
BASE  ?= build-base
V3    ?= build-v3
CROSS ?= build-aarch64
ARCH  := $(shell uname -m)
X86   := $(filter x86_64,$(ARCH))
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = fuzz_start_file fuzz_start_line fuzz_keys fuzz_continue fuzz_arguments

.PHONY: all deps build build-asan build-tsan test-tsan build-fuzz build-base build-v3 run test test-release test-asan \
        test-fuzz test-portable test-base test-v3 test-aarch64 fuzz bench bench-portable bench-long bench-scan clean

all: build

deps:
	@tools/setup-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVALUX_SANITIZE=ON -DTREVALUX_BENCH=OFF >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

run: build
	@mkdir -p run
	cd run && ../$(BUILD)/juggler/Trevalux

test: test-release test-asan test-tsan test-fuzz test-portable

# A test that hangs fails after TEST_TIMEOUT seconds instead of holding the
# run: the longest case takes a minute or so on two cores.
TEST_TIMEOUT ?= 1200

test-release: build
	ctest --timeout $(TEST_TIMEOUT) --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The slow-labelled cases (the largest transforms, the full default run)
# run in the optimised build only.
test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --timeout $(TEST_TIMEOUT) --test-dir $(ASAN) --output-on-failure -j $(JOBS) -LE slow

# The tests of the threads (threads_test: the transform and the products
# on several threads, stops while they are busy) in a ThreadSanitizer
# build: every report fails the run.
build-tsan: deps
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVALUX_TSAN=ON -DTREVALUX_BENCH=OFF >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target threads_test threads_probe

test-tsan: build-tsan
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --timeout $(TEST_TIMEOUT) --test-dir $(TSAN) --output-on-failure -j $(JOBS) -R '^Threads'

bench: build
	@for b in $(BUILD)/bench/bm_*; do case $$b in *bm_longrun|*bm_scan|*bm_huge) continue;; esac; \
	  echo "== $$b"; $$b || exit 1; done

bench-long: build
	$(BUILD)/bench/bm_longrun

SCAN_ARGS ?=
bench-scan: build
	$(BUILD)/bench/bm_scan $(SCAN_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(FUZZ) $(BASE) $(V3) $(CROSS)

# The portable builds: TREVALUX_NATIVE=OFF builds for the compiler's default
# target (on x86-64 the baseline: SSE2, no FMA); the AVX2 tree names its
# target in the flags (-march=x86-64-v3: AVX2 and FMA, no AVX-512).  Each
# builds only what it is asked for: the kernels' tests, or the benchmark.
PORTABLE = -DCMAKE_BUILD_TYPE=Release -DTREVALUX_NATIVE=OFF

build-base: deps
	cmake -S . -B $(BASE) $(PORTABLE) -DTREVALUX_BENCH=$(if $(WITH_BENCH),ON,OFF) >/dev/null
	cmake --build $(BASE) -j $(JOBS) --target $(if $(WITH_BENCH),bm_portable,kernel_tests)

build-v3: deps
	cmake -S . -B $(V3) $(PORTABLE) -DCMAKE_CXX_FLAGS=-march=x86-64-v3 \
	  -DTREVALUX_BENCH=$(if $(WITH_BENCH),ON,OFF) >/dev/null
	cmake --build $(V3) -j $(JOBS) --target $(if $(WITH_BENCH),bm_portable,kernel_tests)

# The portable leg of make test: the exact tests of the kernels (label
# "kernels": sums, products, division, roots, powers and gcd, the transform)
# in both portable trees, the AVX2 one on x86-64 only, the baseline's objects
# checked for library calls of roundings and fma (tools/check-math-calls.sh);
# then the library cross-compiled for aarch64 (tools/cross-aarch64.sh).
test-portable: test-base test-v3 test-aarch64

test-base: build-base
	@tools/check-math-calls.sh $(BASE)
	ctest --timeout $(TEST_TIMEOUT) --test-dir $(BASE) --output-on-failure -j $(JOBS) -L kernels

ifneq ($(X86),)
test-v3: build-v3
	ctest --timeout $(TEST_TIMEOUT) --test-dir $(V3) --output-on-failure -j $(JOBS) -L kernels
else
test-v3:
	@echo "test-v3: skipped, this machine ($(ARCH)) is not x86-64"
endif

test-aarch64: build
	@tools/cross-aarch64.sh $(CROSS) $(JOBS) $(BUILD)

# One row per kernel family, each the library's time over GMP's in the same
# run, in this machine's build and in the portable ones, side by side.
bench-portable: build
	@$(MAKE) --no-print-directory build-base $(if $(X86),build-v3) WITH_BENCH=1
	@tools/bench-portable.sh native=$(BUILD) $(if $(X86),v3=$(V3)) baseline=$(BASE)

# The fuzz targets, in a clang tree of their own.
build-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVALUX_FUZZ=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz: build-fuzz
	@tools/run-fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# A few seconds each, so that every test run builds and runs them.
test-fuzz: build-fuzz
	@tools/run-fuzz.sh $(FUZZ) 5 $(FUZZ_TARGETS)
