# Flavour switches, product compile flags and the helpers every folder uses:
#   upd_product_library(name SOURCES...)   freestanding product code
#   upd_efi_image(name SUBSYSTEM app|driver ENTRY sym SOURCES... LIBS...)
#   upd_host_test(name SOURCES... LIBS...) a GoogleTest executable (host only)

if(UPD_FLAVOUR STREQUAL "host")
  set(UPD_HOST ON)
  set(UPD_EFI OFF)
elseif(UPD_FLAVOUR STREQUAL "efi-ia32" OR UPD_FLAVOUR STREQUAL "efi-ia32-sim")
  set(UPD_HOST OFF)
  set(UPD_EFI ON)
  if(NOT CMAKE_CXX_COMPILER_TARGET STREQUAL "i686-pc-windows-msvc")
    message(FATAL_ERROR "the ${UPD_FLAVOUR} flavour needs -DCMAKE_TOOLCHAIN_FILE=cmake/efi-ia32.toolchain.cmake")
  endif()
else()
  message(FATAL_ERROR "unknown UPD_FLAVOUR '${UPD_FLAVOUR}'")
endif()

set(UPD_ROOT ${CMAKE_CURRENT_SOURCE_DIR})

# Flags shared by product code in every flavour.
set(UPD_PRODUCT_FLAGS -Wall -Wextra -Werror -fno-exceptions -fno-rtti -fno-strict-aliasing
    -fno-threadsafe-statics)

if(UPD_EFI)
  list(APPEND UPD_PRODUCT_FLAGS
       -ffreestanding -fno-c++-static-destructors -mno-stack-arg-probe
       -fno-zero-initialized-in-bss -march=i686 -mno-sse -mno-mmx -fno-stack-protector
       -Os -gcodeview)
  # /align:32 with /filealign:32 keeps every section's file offset equal to
  # its RVA, so a file copied flat into memory is already the loaded image.
  set(UPD_EFI_LINK_FLAGS /nodefaultlib /align:32 /filealign:32 /safeseh:no /dynamicbase /debug:none)
  # The Generic system leaves clang's dependency files off, and without them
  # a changed header rebuilds nothing.
  set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
  set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
  set(CMAKE_C_FLAGS "")
  set(CMAKE_CXX_FLAGS "")
  set(CMAKE_CXX_FLAGS_RELEASE "")
  set(CMAKE_CXX_FLAGS_DEBUG "")
else()
  option(UPD_SANITIZE "build the host flavour with AddressSanitizer and UBSan" ON)
  if(UPD_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Debug)
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/fuzz.cmake)
endif()

function(upd_product_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE ${UPD_PRODUCT_FLAGS})
  target_include_directories(${name} PUBLIC ${UPD_ROOT})
endfunction()

function(upd_efi_image name)
  cmake_parse_arguments(IMG "" "SUBSYSTEM;ENTRY" "SOURCES;LIBS" ${ARGN})
  if(NOT UPD_EFI)
    return()
  endif()
  if(IMG_SUBSYSTEM STREQUAL "app")
    set(sub efi_application)
  elseif(IMG_SUBSYSTEM STREQUAL "driver")
    set(sub efi_boot_service_driver)
  else()
    message(FATAL_ERROR "upd_efi_image(${name}): SUBSYSTEM must be app or driver")
  endif()
  add_executable(${name} ${IMG_SOURCES})
  target_compile_options(${name} PRIVATE ${UPD_PRODUCT_FLAGS})
  target_include_directories(${name} PRIVATE ${UPD_ROOT})
  # The runtime library (memcpy, 64-bit helpers) goes last so every image's
  # references to it resolve whatever the order of the other libraries.
  target_link_libraries(${name} PRIVATE ${IMG_LIBS} upd_base_runtime)
  string(REPLACE ";" " " lflags "${UPD_EFI_LINK_FLAGS}")
  set_target_properties(${name} PROPERTIES
    LINK_FLAGS "${lflags} /subsystem:${sub} /entry:${IMG_ENTRY}"
    SUFFIX .efi
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/images)
endfunction()

function(upd_host_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Werror)
  target_include_directories(${name} PRIVATE ${UPD_ROOT})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${T_LABELS}")
endfunction()

if(UPD_HOST)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
