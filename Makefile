# The two commands of the README: `make test` and `make demo`. Everything
# else here is a step of those two.
BUILD ?= $(CURDIR)/build
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
EFI_TOOLCHAIN := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/efi-ia32.toolchain.cmake

.PHONY: all deps build build-efi build-efi-sim build-host configure-host build-tools test test-host fault-sweep demo fuzz clean

# The host tools a user runs.
TOOLS := updsim parcelor upd-fixture simbios-profile

all: build

deps:
	bash scripts/install-deps.sh

build-efi: deps
	cmake -S . -B $(BUILD)/efi-ia32 $(CMAKE_GEN) -DUPD_FLAVOUR=efi-ia32 $(EFI_TOOLCHAIN)
	cmake --build $(BUILD)/efi-ia32 -j $(JOBS)

build-efi-sim: deps
	cmake -S . -B $(BUILD)/efi-ia32-sim $(CMAKE_GEN) -DUPD_FLAVOUR=efi-ia32-sim $(EFI_TOOLCHAIN)
	cmake --build $(BUILD)/efi-ia32-sim -j $(JOBS)

configure-host: deps
	cmake -S . -B $(BUILD)/host $(CMAKE_GEN) -DUPD_FLAVOUR=host \
	  -DUPD_EFI_IMAGE_DIR=$(BUILD)/efi-ia32/images \
	  -DUPD_EFI_SIM_IMAGE_DIR=$(BUILD)/efi-ia32-sim/images

# The host build's tests read the images of both EFI flavours.
build-host: deps build-efi build-efi-sim configure-host
	cmake --build $(BUILD)/host -j $(JOBS)

# The tools a user runs, optimised and without the sanitizers of the test
# build, in a folder of their own; only their targets are built there.
build-tools: deps
	cmake -S . -B $(BUILD)/tools $(CMAKE_GEN) -DUPD_FLAVOUR=host -DUPD_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/tools -j $(JOBS) --target $(TOOLS)

build: build-host build-tools

test: build
	cd $(BUILD)/host && ctest --output-on-failure -j $(JOBS)

# Every case of the fault matrix and the power-cut sweep over whole updates;
# make test runs a slice of them.
fault-sweep: build
	cd $(BUILD)/host && UPD_SWEEP=full ctest --output-on-failure -j $(JOBS) -R '^Sweep/'

# The update of a simulated platform in QEMU: only the efi-ia32-sim images
# and the tools that make the package and the profile.
demo: deps build-efi-sim build-tools
	python3 tests/qemu/demo.py --build $(BUILD) --tools $(BUILD)/tools

# The libFuzzer harnesses (tests/fuzz/README.md): a clang build of their own,
# each run FUZZ_SECONDS on a working copy of its corpus; FUZZ_ONLY=name[,name]
# picks harnesses.
FUZZ_SECONDS ?= 60
FUZZ_ONLY ?=
fuzz: deps
	cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DUPD_FLAVOUR=host -DUPD_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DUPD_EFI_IMAGE_DIR=$(BUILD)/efi-ia32/images -DUPD_EFI_SIM_IMAGE_DIR=$(BUILD)/efi-ia32-sim/images
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target fuzz_all
	python3 tests/fuzz/run_fuzz.py --build $(BUILD)/fuzz --seconds $(FUZZ_SECONDS) --only "$(FUZZ_ONLY)"

clean:
	rm -rf $(BUILD)
