# One library target per folder under Source/. Sources are picked up by glob so
# that adding a file needs no edit here; re-run cmake is automatic.
function(tessary_subsystem name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # An executable's entry point lives beside its library but not in it.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Source)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/Source)
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()

# One test executable per folder under tests/, every TEST discovered into CTest.
# Each suite's tests carry its folder's name as a label (ctest -L EndToEnd),
# run in a home of their own (tests/support/TestHome.cc) and between the two
# looks at the user's folders (tests/CMakeLists.txt).
function(tessary_test_suite dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(TOLOWER ${dir} lower)
  add_executable(test_${lower} ${sources} $<TARGET_OBJECTS:sanitizer_options> $<TARGET_OBJECTS:test_home>)
  target_link_libraries(test_${lower} PRIVATE ${ARG_LIBS} test_support GTest::gtest GTest::gmock
                        GTest::gtest_main)
  # Built with any suite: ctest runs it around every test.
  add_dependencies(test_${lower} user_folders_check)
  gtest_discover_tests(test_${lower}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS ${dir} FIXTURES_REQUIRED UserFolders)
endfunction()

# The end-to-end session's paths for `target` (see tests/EndToEnd/BuildPaths.h):
# configured, then the executable's path filled in at generation time.
function(tessary_e2e_paths target output_dir)
  set(E2E_OUTPUT_DIR ${output_dir})
  set(E2E_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths/BuildPaths.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/tests/EndToEnd/BuildPaths.cpp.in ${out}.in @ONLY)
  file(GENERATE OUTPUT ${out} INPUT ${out}.in)
  target_sources(${target} PRIVATE ${out})
endfunction()
