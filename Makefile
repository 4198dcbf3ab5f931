# make        builds NPTAVOLIN.dll (and the test programs) into build/bin
# make test   builds and runs every test under Wine
# Both install whatever is missing first.
BUILD_DIR ?= build
export BUILD_DIR

.PHONY: all build test clean

all: build

build:
	bash scripts/build.sh

test:
	bash scripts/test.sh

clean:
	rm -rf $(BUILD_DIR)
