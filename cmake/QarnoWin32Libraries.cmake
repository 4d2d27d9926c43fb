# The Windows system libraries the engine's libraries link, as imported
# targets Qarno::Win32::<name> (the toolchain's static import archives),
# so that the exported link interface names targets and never bare
# libraries. Included by the build and by the installed package config;
# a library that needs another system library adds it to this list.
set(QARNO_WIN32_LIBRARIES advapi32 bcrypt comctl32 crypt32 gdi32 gdiplus iphlpapi ole32 oleaut32 shell32
    user32 uuid wininet winmm wintrust ws2_32)
foreach(_lib ${QARNO_WIN32_LIBRARIES})
  if(NOT TARGET Qarno::Win32::${_lib})
    find_library(QARNO_WIN32_${_lib} NAMES lib${_lib}.a ${_lib} REQUIRED)
    add_library(Qarno::Win32::${_lib} UNKNOWN IMPORTED)
    set_target_properties(Qarno::Win32::${_lib} PROPERTIES IMPORTED_LOCATION "${QARNO_WIN32_${_lib}}")
  endif()
endforeach()
