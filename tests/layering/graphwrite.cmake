# Writes the rendered graph into a copy of a README that drifted and checks
# that the copy then reads as the current one: the paragraph between the
# marker lines replaced, every other line kept.
cmake_minimum_required(VERSION 3.25)
get_filename_component(dir "${COPY}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
configure_file("${DRIFTED}" "${COPY}" COPYONLY)
execute_process(COMMAND ${CMAKE_COMMAND} -DMAP=${MAP} -DCASE=kinds -DMODE=write -DREADME=${COPY} -P ${GRAPH}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "writing the graph failed (result ${result})")
endif()
file(READ "${COPY}" written)
file(READ "${CURRENT}" current)
if(NOT written STREQUAL current)
  message(FATAL_ERROR "the written README differs from the current one:\n${written}")
endif()
message(STATUS "The written README reads as the current one")
