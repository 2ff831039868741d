# 64-bit Windows, cross-built with Debian's mingw-w64 (the POSIX-threads variant, which
# std::thread needs). The C++ runtime and threads are linked in, so what is built needs no DLL
# besides the system's. The third-party libraries come from scripts/windows/build-deps, which
# builds them once per version into a cache and prints where; VANTOR_WINDOWS_DEPS names that
# folder instead.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# The toolchain file is read again for each compiler check: the script runs once per configure.
if(NOT VANTOR_WINDOWS_DEPS AND DEFINED ENV{VANTOR_WINDOWS_DEPS})
  set(VANTOR_WINDOWS_DEPS $ENV{VANTOR_WINDOWS_DEPS})
endif()
if(NOT VANTOR_WINDOWS_DEPS)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/build-deps
                  OUTPUT_VARIABLE VANTOR_WINDOWS_DEPS OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "The Windows libraries could not be built (scripts/windows/build-deps)")
  endif()
endif()
set(VANTOR_WINDOWS_DEPS ${VANTOR_WINDOWS_DEPS} CACHE PATH "The Windows build's third-party libraries")
set(ENV{VANTOR_WINDOWS_DEPS} ${VANTOR_WINDOWS_DEPS})

# Libraries and headers from the cross compiler's own folder and the built ones, never the build
# machine's; programs (pkg-config, generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${VANTOR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${VANTOR_WINDOWS_DEPS}/lib/pkgconfig:/usr/${triple}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The libraries are built with a section per function and datum: the link drops what the program
# never reaches. Our own code is optimised for size: the program waits on the network and the
# window, and -O3 made its code half as large again.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")
set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Flags of the release build")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Flags of the release build")
# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
