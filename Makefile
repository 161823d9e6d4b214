# make run   builds and starts Trevalux in run/ (its files land there)
# make test  builds and runs every test, in the optimised build and in an
#            AddressSanitizer + UndefinedBehaviorSanitizer build
# make bench builds and runs the benchmarks against GMP
# make bench-long  runs whole long juggler sequences beside the GMP loop
#            (minutes): time ratio, peak memory per digit, system time
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN  ?= build-asan

.PHONY: all deps build build-asan run test test-release test-asan bench bench-long clean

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

test: test-release test-asan

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The slow-labelled cases (the largest transforms, the full default run)
# run in the optimised build only.
test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -LE slow

bench: build
	@for b in $(BUILD)/bench/bm_*; do case $$b in *bm_longrun) continue;; esac; \
	  echo "== $$b"; $$b || exit 1; done

bench-long: build
	$(BUILD)/bench/bm_longrun

clean:
	rm -rf $(BUILD) $(ASAN)
