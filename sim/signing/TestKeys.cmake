# Test keys for signed capsules, made in the build tree the first time they
# are needed and kept from then on; no key is ever part of the sources.
# "test" is the signer a simulated platform trusts, "other" an unrelated
# signer it must refuse.
find_program(UPD_OPENSSL openssl REQUIRED)

set(UPD_CAPSULE_KEY_DIR ${CMAKE_BINARY_DIR}/keys)
set(UPD_CAPSULE_KEY_FILES)
foreach(signer test other)
  set(key ${UPD_CAPSULE_KEY_DIR}/capsule-${signer}.key)
  set(crt ${UPD_CAPSULE_KEY_DIR}/capsule-${signer}.crt)
  # No DEPENDS: the pair is made only while one of its files is missing.
  add_custom_command(
    OUTPUT ${key} ${crt}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${UPD_CAPSULE_KEY_DIR}
    COMMAND ${UPD_OPENSSL} req -x509 -newkey rsa:2048 -sha256 -nodes -days 3650
            -subj "/CN=Capsule ${signer} signer"
            -keyout ${key} -out ${crt}
    COMMENT "Making the ${signer} capsule signing key"
    VERBATIM)
  list(APPEND UPD_CAPSULE_KEY_FILES ${key} ${crt})
endforeach()
add_custom_target(upd_capsule_key_files DEPENDS ${UPD_CAPSULE_KEY_FILES})

# The paths, for tests and front ends: #include "keys/CapsuleTestKeys.h".
configure_file(CapsuleTestKeys.h.in ${UPD_CAPSULE_KEY_DIR}/CapsuleTestKeys.h @ONLY)
add_library(upd_capsule_test_keys INTERFACE)
target_include_directories(upd_capsule_test_keys INTERFACE ${CMAKE_BINARY_DIR})
add_dependencies(upd_capsule_test_keys upd_capsule_key_files)
