# sylo_glob_library(<name> DIRS <dir>... [EXCLUDE <regex>] [LINK <targets>...])
# A static library of every .cpp below the given folders; an INTERFACE library while a folder
# set has no source yet, so that consumers can link it either way. Headers are found from the
# repository root (e.g. #include "WrapperLib/src/Params/ParamIds.h") and from each folder.
function(sylo_glob_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;LINK" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE sylo_options)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# sylo_add_test_suite(<name> DIR <dir> LINK <targets>...)
# One GoogleTest executable of every .cpp in a test folder, registered with ctest.
function(sylo_add_test_suite name)
  cmake_parse_arguments(ARG "" "DIR" "LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} sylo_test_support GTest::gtest GTest::gtest_main sylo_options)
  # Suites named X... or ...X11 need an X server: they are not listed on their own (they would
  # always skip there); the suite's own Xvfb test runs them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-X*:*X11.*"
    # One data folder per suite: a suite's saved preferences never reach another suite's plug-ins.
    PROPERTIES ENVIRONMENT "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data-home/${name}"
               ENVIRONMENT_MODIFICATION "SYLO_CLOCK_PAUSE_MS=set:1")
endfunction()
