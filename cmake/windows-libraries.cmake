# The third-party libraries of the Windows build, as the targets that Linux's find modules give,
# so the modules link the same names on both systems. All are static: what the build makes needs
# no DLL besides the system's. The header-only ones (JSON, GoogleTest's sources, cpp-httplib) come
# from the same Debian packages as on Linux.
set(deps ${VANTOR_WINDOWS_DEPS})
set(mingw_root /usr/x86_64-w64-mingw32)

# vantor_windows_library(<target> ARCHIVES <files...> [DEFINES <d...>] [SYSTEM <system libraries...>])
function(vantor_windows_library target)
  cmake_parse_arguments(L "" "" "ARCHIVES;DEFINES;SYSTEM" ${ARGN})
  foreach(archive ${L_ARCHIVES})
    if(NOT EXISTS ${archive})
      message(FATAL_ERROR "${archive} is missing: run scripts/windows/build-deps")
    endif()
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${deps}/include)
  target_link_libraries(${target} INTERFACE ${L_ARCHIVES} ${L_SYSTEM})
  target_compile_definitions(${target} INTERFACE ${L_DEFINES})
endfunction()

vantor_windows_library(CURL::libcurl ARCHIVES ${deps}/lib/libcurl.a DEFINES CURL_STATICLIB
                       SYSTEM bcrypt advapi32 crypt32 ws2_32)
vantor_windows_library(PkgConfig::SODIUM ARCHIVES ${deps}/lib/libsodium.a DEFINES SODIUM_STATIC SYSTEM advapi32)
vantor_windows_library(PkgConfig::BROTLI ARCHIVES ${deps}/lib/libbrotlidec.a ${deps}/lib/libbrotlicommon.a)
# ICU's data library here holds only what UTS #46 needs.
vantor_windows_library(ICU::uc ARCHIVES ${deps}/lib/libicuuc.a ${deps}/lib/libicudata.a
                       DEFINES U_STATIC_IMPLEMENTATION)
# zlib's header is in the cross compiler's own folder, which it searches by itself.
add_library(ZLIB::ZLIB INTERFACE IMPORTED GLOBAL)
target_link_libraries(ZLIB::ZLIB INTERFACE ${mingw_root}/lib/libz.a)

# Header-only, but their folder is the build machine's /usr/include, which the cross compiler must
# not see: a copy of just their headers.
set(headers ${CMAKE_BINARY_DIR}/third-party/include)
file(COPY /usr/include/nlohmann DESTINATION ${headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${headers})

if(VANTOR_BUILD_TESTS)
  vantor_windows_library(PkgConfig::HTTPLIB SYSTEM ws2_32)
  set(gtest_force_shared_crt ON CACHE BOOL "")
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
