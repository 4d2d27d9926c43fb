# The third-party libraries, as INTERFACE targets so that they export with
# the engine: in the build tree they point at the dependency cache, once
# installed at the copies under lib/qarno-deps and include/qarno-deps.
set(_dep_lib "${CMAKE_INSTALL_PREFIX}/lib/qarno-deps")

# zlib and the Windows system libraries come from the toolchain, as
# imported targets (the installed package config finds them again).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/QarnoWin32Libraries.cmake)

add_library(QarnoDepLuaJIT INTERFACE)
target_include_directories(QarnoDepLuaJIT INTERFACE
  $<BUILD_INTERFACE:${QARNO_DEPS}/luajit/include>
  $<INSTALL_INTERFACE:include/qarno-deps/luajit>)
target_link_libraries(QarnoDepLuaJIT INTERFACE
  $<BUILD_INTERFACE:${QARNO_DEPS}/luajit/lib/libluajit.a>
  $<INSTALL_INTERFACE:\${_IMPORT_PREFIX}/lib/qarno-deps/libluajit.a>)

# The same LuaJIT source built unpatched with the same flags: only the
# runtime benchmarks link it (never installed, never in an engine library).
if(EXISTS "${QARNO_DEPS}/luajit-stock/lib/libluajit.a")
  add_library(QarnoDepLuaJITStock INTERFACE)
  target_include_directories(QarnoDepLuaJITStock INTERFACE ${QARNO_DEPS}/luajit-stock/include)
  target_link_libraries(QarnoDepLuaJITStock INTERFACE ${QARNO_DEPS}/luajit-stock/lib/libluajit.a)
endif()
# And the stock source with tables in blocks as large as the project's: the
# runtime benchmark's control for the cost of the larger blocks alone.
if(EXISTS "${QARNO_DEPS}/luajit-padded/lib/libluajit.a")
  add_library(QarnoDepLuaJITPadded INTERFACE)
  target_include_directories(QarnoDepLuaJITPadded INTERFACE ${QARNO_DEPS}/luajit-padded/include)
  target_link_libraries(QarnoDepLuaJITPadded INTERFACE ${QARNO_DEPS}/luajit-padded/lib/libluajit.a)
endif()

add_library(QarnoDepCurl INTERFACE)
target_compile_definitions(QarnoDepCurl INTERFACE CURL_STATICLIB)
target_include_directories(QarnoDepCurl INTERFACE
  $<BUILD_INTERFACE:${QARNO_DEPS}/curl/include>
  $<INSTALL_INTERFACE:include/qarno-deps/curl>)
target_link_libraries(QarnoDepCurl INTERFACE
  $<BUILD_INTERFACE:${QARNO_DEPS}/curl/lib/libcurl.a>
  $<INSTALL_INTERFACE:\${_IMPORT_PREFIX}/lib/qarno-deps/libcurl.a>
  # zlib by its file: the linker must see it after libcurl.a even when an
  # engine library named the ZLIB::ZLIB target earlier on the line.
  $<TARGET_LINKER_FILE:ZLIB::ZLIB>
  Qarno::Win32::ws2_32 Qarno::Win32::crypt32 Qarno::Win32::bcrypt Qarno::Win32::advapi32)

add_library(QarnoDepZlib INTERFACE)
target_link_libraries(QarnoDepZlib INTERFACE ZLIB::ZLIB)

# Header-only JSON reader, through a private include dir (never /usr/include).
add_library(QarnoDepJson INTERFACE)
target_include_directories(QarnoDepJson INTERFACE
  $<BUILD_INTERFACE:${QARNO_DEPS}/headers/include>
  $<INSTALL_INTERFACE:include/qarno-deps>)

# The LZMA SDK's coder, single-threaded, compiled from Debian's C sources.
add_library(QarnoLzmaSdk STATIC
  ${QARNO_DEPS}/headers/lzma/LzmaEnc.c
  ${QARNO_DEPS}/headers/lzma/LzmaDec.c
  ${QARNO_DEPS}/headers/lzma/LzFind.c)
target_compile_definitions(QarnoLzmaSdk PUBLIC _7ZIP_ST)
target_compile_options(QarnoLzmaSdk PRIVATE -w)  # third-party sources, as shipped
target_include_directories(QarnoLzmaSdk PUBLIC
  $<BUILD_INTERFACE:${QARNO_DEPS}/headers/lzma>
  $<INSTALL_INTERFACE:include/qarno-deps/lzma>)
set_target_properties(QarnoLzmaSdk PROPERTIES OUTPUT_NAME qarno-lzmasdk)

set(QARNO_DEP_TARGETS QarnoDepLuaJIT QarnoDepCurl QarnoDepZlib QarnoDepJson QarnoLzmaSdk)
