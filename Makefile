# The two commands of the README: `make test` and `make demo`. Everything
# else here is a step of those two.
BUILD ?= $(CURDIR)/build
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
EFI_TOOLCHAIN := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/efi-ia32.toolchain.cmake

.PHONY: all deps build build-efi build-efi-sim build-host configure-host test test-host fault-sweep demo clean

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

build: build-host

test: build
	cd $(BUILD)/host && ctest --output-on-failure -j $(JOBS)

# Every case of the fault matrix and the power-cut sweep over whole updates;
# make test runs a slice of them.
fault-sweep: build
	cd $(BUILD)/host && UPD_SWEEP=full ctest --output-on-failure -j $(JOBS) -R '^Sweep/'

# The update of a simulated platform in QEMU: only the efi-ia32-sim images
# and the host tools that make the package and the profile.
demo: deps build-efi-sim configure-host
	cmake --build $(BUILD)/host -j $(JOBS) --target parcelor simbios-profile upd-fixture
	python3 tests/qemu/demo.py --build $(BUILD)

clean:
	rm -rf $(BUILD)
