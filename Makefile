# make run   builds and starts Trevalux in run/ (its files land there)
# make test  builds and runs every test, in the optimised build and in an
#            AddressSanitizer + UndefinedBehaviorSanitizer build
# make bench builds and runs the benchmarks against GMP
# make fuzz  builds the fuzz targets with clang and runs each for a minute
#            (FUZZ_SECONDS); make test runs each for a few seconds
# make bench-long  runs whole long juggler sequences beside the GMP loop
#            (minutes): time ratio, peak memory per digit, system time
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN  ?= build-asan
FUZZ  ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = fuzz_start_file fuzz_start_line fuzz_keys

.PHONY: all deps build build-asan build-fuzz run test test-release test-asan test-fuzz fuzz bench bench-long clean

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

test: test-release test-asan test-fuzz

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

bench: build
	@for b in $(BUILD)/bench/bm_*; do case $$b in *bm_longrun) continue;; esac; \
	  echo "== $$b"; $$b || exit 1; done

bench-long: build
	$(BUILD)/bench/bm_longrun

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)

# The fuzz targets, in a clang tree of their own.
build-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVALUX_FUZZ=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz: build-fuzz
	@tools/run-fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# A few seconds each, so that every test run builds and runs them.
test-fuzz: build-fuzz
	@tools/run-fuzz.sh $(FUZZ) 5 $(FUZZ_TARGETS)
