# Cross toolchain for the IA-32 UEFI images: clang targeting the MSVC ABI
# (so objects are COFF and the calling convention matches IA-32 UEFI) and
# lld-link producing PE32 images. CMake only compiles and archives here; the
# link rule below is the whole link step.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(UPD_CLANG clang REQUIRED)
find_program(UPD_CLANGXX clang++ REQUIRED)
find_program(UPD_LLD_LINK lld-link REQUIRED)
find_program(UPD_LLVM_AR NAMES llvm-ar llvm-ar-14 REQUIRED)
find_program(UPD_LLVM_RANLIB NAMES llvm-ranlib llvm-ranlib-14 REQUIRED)

set(CMAKE_C_COMPILER ${UPD_CLANG})
set(CMAKE_CXX_COMPILER ${UPD_CLANGXX})
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
# With the Generic system no platform module tells CMake how clang in MSVC
# mode takes its target, and without this the objects are built for the host.
set(CMAKE_C_COMPILE_OPTIONS_TARGET "--target=")
set(CMAKE_CXX_COMPILE_OPTIONS_TARGET "--target=")
set(CMAKE_AR ${UPD_LLVM_AR} CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${UPD_LLVM_RANLIB} CACHE FILEPATH "" FORCE)
set(CMAKE_LINKER ${UPD_LLD_LINK} CACHE FILEPATH "" FORCE)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_EXECUTABLE_SUFFIX .efi)
set(CMAKE_C_LINK_EXECUTABLE "<CMAKE_LINKER> <LINK_FLAGS> /out:<TARGET> <OBJECTS> <LINK_LIBRARIES>")
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_LINKER> <LINK_FLAGS> /out:<TARGET> <OBJECTS> <LINK_LIBRARIES>")
