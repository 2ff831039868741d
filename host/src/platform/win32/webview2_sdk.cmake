# The WebView2 SDK as scripts/windows/build-deps restored it: its headers, and the loader DLL that
# the program loads from its own folder.
set(sdk ${VANTOR_WINDOWS_DEPS}/webview2/build/native)
set(WEBVIEW2_LOADER_DLL ${sdk}/x64/WebView2Loader.dll)
if(NOT EXISTS ${sdk}/include/WebView2.h OR NOT EXISTS ${WEBVIEW2_LOADER_DLL})
  message(FATAL_ERROR "The WebView2 SDK is missing from ${VANTOR_WINDOWS_DEPS}: run scripts/windows/build-deps")
endif()

# Two things the header needs that mingw-w64 has in another form, made here from the header
# itself: it includes "EventToken.h", which mingw-w64 spells in lower case; and its interfaces
# carry their ids as MSVC attributes, which GCC ignores, so each gets mingw-w64's declaration
# that lets __uuidof name it.
set(shim ${CMAKE_CURRENT_BINARY_DIR}/webview2-include)
file(CONFIGURE OUTPUT ${shim}/EventToken.h CONTENT "#pragma once\n#include <eventtoken.h>\n")
set(header ${sdk}/include/WebView2.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
file(STRINGS ${header} lines REGEX "^    MIDL_INTERFACE\\(\"|^    I[A-Za-z0-9_]+ : public ")
set(uuid_decls "#pragma once\n// Made at configure time from WebView2.h.\n#include <WebView2.h>\n")
set(uuid "")
set(hex "[0-9a-fA-F]")
foreach(line ${lines})
  if(line MATCHES "MIDL_INTERFACE\\(\"(${hex}+)-(${hex}+)-(${hex}+)-(${hex}${hex})(${hex}${hex})-(${hex}+)\"\\)")
    set(uuid "0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}, 0x${CMAKE_MATCH_3}, 0x${CMAKE_MATCH_4}, 0x${CMAKE_MATCH_5}")
    set(node ${CMAKE_MATCH_6})
    foreach(at 0 2 4 6 8 10)
      string(SUBSTRING ${node} ${at} 2 byte)
      string(APPEND uuid ", 0x${byte}")
    endforeach()
  elseif(uuid AND line MATCHES "^    (I[A-Za-z0-9_]+) : public ")
    string(APPEND uuid_decls "__CRT_UUID_DECL(${CMAKE_MATCH_1}, ${uuid})\n")
    set(uuid "")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${shim}/webview2_uuids.hpp CONTENT "${uuid_decls}" @ONLY)

add_library(webview2_sdk INTERFACE)
target_include_directories(webview2_sdk SYSTEM INTERFACE ${shim} ${sdk}/include)
