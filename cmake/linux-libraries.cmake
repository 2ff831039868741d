# The Linux program's libcurl, under the name Linux's find module gives: built without what the
# console never uses by scripts/linux/build-deps, which builds it once per version into a cache
# and prints where (see there why). The environment's VANTOR_LINUX_DEPS names that folder instead.
# The script runs at each configure, so a changed recipe is never missed; with nothing to build it
# takes a second.
if(DEFINED ENV{VANTOR_LINUX_DEPS})
  set(linux_deps $ENV{VANTOR_LINUX_DEPS})
else()
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/linux/build-deps
                  OUTPUT_VARIABLE linux_deps OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "The Linux program's libcurl could not be built (scripts/linux/build-deps)")
  endif()
endif()
if(NOT EXISTS ${linux_deps}/lib/libcurl.a)
  message(FATAL_ERROR "${linux_deps}/lib/libcurl.a is missing: run scripts/linux/build-deps")
endif()

find_package(OpenSSL 3 REQUIRED)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
pkg_check_modules(GSSAPI REQUIRED IMPORTED_TARGET krb5-gssapi)
add_library(CURL::libcurl INTERFACE IMPORTED)
target_include_directories(CURL::libcurl SYSTEM INTERFACE ${linux_deps}/include)
target_compile_definitions(CURL::libcurl INTERFACE CURL_STATICLIB)
target_link_libraries(CURL::libcurl INTERFACE ${linux_deps}/lib/libcurl.a PkgConfig::PSL OpenSSL::SSL OpenSSL::Crypto
                      PkgConfig::GSSAPI Threads::Threads)
