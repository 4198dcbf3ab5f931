# make demo   the main job: shows the sample world in the demo browser
# make        builds NPTAVOLIN.dll, the reference programs and the tests into build/bin,
#             and the 64-bit NPTAVOLIN.dll with its test programs into build/x64/bin
# make test   builds and runs every test under Wine
# make installer  builds the Windows installer build/tavolin-setup-<version>.exe
# make soak   the long reliability run (COUNT, STREAMS and SEED choose its size)
# make bench  the benchmarks: prints one table and writes build/bench-report.txt and
#             build/bench-throughput.png; DOCS=1 also refreshes docs/benchmarks.md and its picture
# VERBOSE=1   shows the whole output of the set-up steps and the build
# Every target installs whatever is missing first.
BUILD_DIR ?= build
export BUILD_DIR

COUNT ?= 100000
STREAMS ?= 1000
SEED ?= 1

.PHONY: all build test demo clean soak bench installer

all: build

build:
	bash scripts/build.sh

test:
	bash scripts/test.sh

soak:
	bash scripts/soak.sh --count $(COUNT) --streams $(STREAMS) --seed $(SEED)

demo:
	bash scripts/demo.sh

bench:
	bash scripts/bench.sh $(if $(filter-out 0,$(DOCS)),--docs)

installer:
	bash scripts/build.sh --target installer

clean:
	rm -rf $(BUILD_DIR)
