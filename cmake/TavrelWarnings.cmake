# Flags shared by every target of the project.
add_compile_options(-Wall -Wextra)
if(TAVREL_WERROR)
  add_compile_options(-Werror)
endif()
if(TAVREL_BUILD_FUZZ)
  # Every library is instrumented for coverage; only fuzz targets link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(TAVREL_SANITIZE)
  # vptr checks misfire on shared_ptr control blocks that system libraries
  # built with hidden visibility (JavaScriptCore) create and we release.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/TavrelLayering.cmake)

# tavrel_add_test(<area> SOURCES ... LIBS ... [GUI])
# One test executable per area, each GoogleTest case registered with ctest.
function(tavrel_add_test area)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${area}_tests ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${area}_tests PRIVATE tavrel_testmain_gui)
  else()
    target_link_libraries(${area}_tests PRIVATE tavrel_testmain)
  endif()
  target_link_libraries(${area}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${area}_tests PRIVATE TAVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The test main sets the display and browser-engine environment itself.
  gtest_discover_tests(${area}_tests DISCOVERY_TIMEOUT 120)
endfunction()

# tavrel_add_bench(<name> SOURCES ... LIBS ...)
function(tavrel_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
