# qarno_library(<name> <sources...>): one engine library per subsystem
# folder. Its headers are found as "<Folder>/<Name>.h" through the Source
# root, the container templates as "Common/<Name>.h" through include/.
# Engine code uses no exceptions.
function(qarno_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/Source>
    $<INSTALL_INTERFACE:include/Qarno>)
  target_compile_options(${name} PRIVATE -fno-exceptions)
  set_property(GLOBAL APPEND PROPERTY QARNO_LIBRARIES ${name})
endfunction()

# qarno_test(<name> SOURCES <files...> LIBS <targets...>): one GoogleTest
# program, registered with ctest as one test (one Wine process).
function(qarno_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
