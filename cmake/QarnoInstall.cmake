# cmake --install: headers, the engine's static libraries, the dependency
# libraries they need, and a package config for find_package(Qarno).
include(CMakePackageConfigHelpers)
get_property(_libs GLOBAL PROPERTY QARNO_LIBRARIES)

install(TARGETS ${_libs} ${QARNO_DEP_TARGETS} EXPORT QarnoTargets
        ARCHIVE DESTINATION lib LIBRARY DESTINATION lib RUNTIME DESTINATION bin)
install(DIRECTORY include/Common DESTINATION include/Qarno FILES_MATCHING PATTERN "*.h")
foreach(_dir Common Platform Script Storage)
  if(EXISTS ${PROJECT_SOURCE_DIR}/Source/${_dir})
    install(DIRECTORY Source/${_dir} DESTINATION include/Qarno FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()
# The launcher library's headers, included as "Launcher/<Layer>/X.h".
if(EXISTS ${PROJECT_SOURCE_DIR}/Launcher)
  install(DIRECTORY Launcher DESTINATION include/Qarno FILES_MATCHING PATTERN "*.h")
endif()

install(FILES ${QARNO_DEPS}/luajit/lib/libluajit.a ${QARNO_DEPS}/curl/lib/libcurl.a
        DESTINATION lib/qarno-deps)
install(DIRECTORY ${QARNO_DEPS}/luajit/include/ DESTINATION include/qarno-deps/luajit
        PATTERN luajit-internal EXCLUDE)
install(DIRECTORY ${QARNO_DEPS}/curl/include/ DESTINATION include/qarno-deps/curl)
install(DIRECTORY ${QARNO_DEPS}/headers/lzma/ DESTINATION include/qarno-deps/lzma FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${QARNO_DEPS}/headers/include/rapidjson/ DESTINATION include/qarno-deps/rapidjson)

install(EXPORT QarnoTargets NAMESPACE Qarno:: DESTINATION lib/cmake/Qarno)
configure_package_config_file(cmake/QarnoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QarnoConfig.cmake INSTALL_DESTINATION lib/cmake/Qarno)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QarnoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QarnoConfig.cmake ${CMAKE_BINARY_DIR}/QarnoConfigVersion.cmake
        ${PROJECT_SOURCE_DIR}/cmake/QarnoWin32Libraries.cmake DESTINATION lib/cmake/Qarno)
