# The link graph is the design: a target sees the headers of exactly the
# targets it links (itself, what it links, and what those pass on PUBLIC).
#
# Each library is declared once, by tavrel_add_library below: its kind, its
# sources and its links. That declaration is the graph; nothing else may add
# an edge between two targets of ours.
#
# Every library offers its headers through an include root of its own in the
# build tree (include/<target>/<folder>/<file>.h, each a link to the source
# file), so "model/x.h" resolves only where tavrel_model is linked. The build
# also runs cmake/TavrelCheckIncludes.cmake before it compiles anything: it
# reads every source and local header of every target and fails on an include
# of a target that is not linked, on a link the declaration does not name, on
# a cycle of libraries, and on Widgets, a widget library or a web-engine
# library under a headless one. A header included by nothing is still checked.

set(TAVREL_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
set(TAVREL_LAYERING_MAP ${PROJECT_BINARY_DIR}/tavrel-layering.cmake)

# The check runs again only when the map or a file it read has changed: it
# names every file it read in a depfile beside its stamp.
set(_tavrel_layering_stamp ${PROJECT_BINARY_DIR}/tavrel-layering.stamp)
add_custom_command(OUTPUT ${_tavrel_layering_stamp}
  COMMAND ${CMAKE_COMMAND} -DMAP=${TAVREL_LAYERING_MAP} -DSTAMP=${_tavrel_layering_stamp}
          -P ${PROJECT_SOURCE_DIR}/cmake/TavrelCheckIncludes.cmake
  DEPENDS ${TAVREL_LAYERING_MAP} ${PROJECT_SOURCE_DIR}/cmake/TavrelCheckIncludes.cmake
  DEPFILE ${_tavrel_layering_stamp}.d
  COMMENT "Checking includes against the link graph"
  VERBATIM)
add_custom_target(tavrel_layering ALL DEPENDS ${_tavrel_layering_stamp})

# tavrel_offer_headers(<target> <PUBLIC|INTERFACE> BASE <dir> HEADERS ...)
# Offers HEADERS to the target and to whoever links it, each included by its
# path relative to BASE ("src/model/x.h" with BASE src is "model/x.h").
function(tavrel_offer_headers target visibility)
  cmake_parse_arguments(ARG "" "BASE" "HEADERS" ${ARGN})
  set(root ${TAVREL_INCLUDE_ROOT}/${target})
  # Built afresh on every configure, so a header that left the target is gone.
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS ARG_HEADERS)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${ARG_BASE} OUTPUT_VARIABLE name)
    if(name MATCHES "^\\.\\./")
      message(FATAL_ERROR "${target}: header ${header} lies outside ${ARG_BASE}")
    endif()
    cmake_path(GET name PARENT_PATH folder)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(CREATE_LINK ${header} ${root}/${name} SYMBOLIC)
    set_property(GLOBAL APPEND PROPERTY TAVREL_OFFERED "${name}|${header}|${target}")
  endforeach()
  target_include_directories(${target} ${visibility} ${root})
endfunction()

# tavrel_add_library(<name> KIND <HEADLESS|WIDGETS|WEB>
#                    SOURCES <file>... [EXCEPT <file>...] [FOLDERS <folder>...]
#                    [PUBLIC_LIBS <lib>...] [PRIVATE_LIBS <lib>...])
#
# Declares the static library tavrel_<name> (alias Tavrel::<name>) of the
# calling folder, once, with every edge it has:
# - KIND: HEADLESS links neither Qt Widgets, the web engine, nor a library of
#   another kind; WEB may link the web engine and HEADLESS or WEB libraries;
#   WIDGETS may link Qt Widgets and libraries of every kind.
# - SOURCES: every .cpp and .h of the calling folder (its sub-folders are
#   libraries of their own), plus any file generated into the build tree. A
#   file of the folder left out stops the configure step, naming it, unless
#   EXCEPT names it as a file of another target (a program's main).
# - FOLDERS: sub-folders that group the library's own files by concern
#   ("store" holds src/model/store/*); their files must be listed as well,
#   and their headers are included as "<folder>/<sub-folder>/<file>.h".
# - PUBLIC_LIBS: what the public headers include, passed on to whoever links
#   the library; PRIVATE_LIBS: what only its sources include.
# Its headers are included as "<folder>/<file>.h" (the folder below src/),
# and only by itself and by targets that link it.
function(tavrel_add_library name)
  cmake_parse_arguments(ARG "" "KIND" "SOURCES;EXCEPT;FOLDERS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavrel_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_KIND MATCHES "^(HEADLESS|WIDGETS|WEB)$")
    message(FATAL_ERROR "tavrel_add_library(${name}): say KIND HEADLESS, WIDGETS or WEB (see cmake/TavrelLayering.cmake)")
  endif()
  set(listed)
  set(excepted)
  foreach(what IN ITEMS SOURCES EXCEPT)
    foreach(source IN LISTS ARG_${what})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
      if(what STREQUAL "SOURCES")
        list(APPEND listed ${source})
      else()
        list(APPEND excepted ${source})
      endif()
    endforeach()
  endforeach()
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder IN LISTS ARG_FOLDERS)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "tavrel_add_library(${name}): FOLDERS names ${folder}, which is no folder of ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  endforeach()
  file(GLOB present CONFIGURE_DEPENDS ${patterns})
  set(unlisted)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST listed AND NOT file IN_LIST excepted)
      cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE shown)
      list(APPEND unlisted ${shown})
    endif()
  endforeach()
  if(unlisted)
    string(REPLACE ";" "\n  " text "${unlisted}")
    message(FATAL_ERROR "tavrel_add_library(${name}): these files of ${CMAKE_CURRENT_SOURCE_DIR} are not in its "
      "SOURCES, so no build would compile them:\n  ${text}\nList each in the SOURCES of "
      "${CMAKE_CURRENT_LIST_FILE}, or move it out of the folder.")
  endif()
  add_library(tavrel_${name} STATIC ${ARG_SOURCES})
  add_library(Tavrel::${name} ALIAS tavrel_${name})
  set(headers ${listed})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  tavrel_offer_headers(tavrel_${name} PUBLIC BASE ${PROJECT_SOURCE_DIR}/src HEADERS ${headers})
  target_link_libraries(tavrel_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(tavrel_${name} PROPERTIES TAVREL_KIND ${ARG_KIND}
    TAVREL_DECLARED "${ARG_PUBLIC_LIBS};${ARG_PRIVATE_LIBS}")
endfunction()

# The targets a list of link items names, aliases resolved; generator
# expressions other than $<LINK_ONLY:...> are left out. With linkOnly false,
# $<LINK_ONLY:...> items (a static library's private links) are left out too.
function(_tavrel_link_targets items linkOnly out)
  set(result)
  foreach(item IN LISTS items)
    if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
      if(NOT linkOnly)
        continue()
      endif()
      set(item ${CMAKE_MATCH_1})
    elseif(item MATCHES "\\$<")
      continue()
    endif()
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
      list(APPEND result ${item})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# What `target` links: its own links (any visibility) and, through them,
# everything passed on. With linkOnly false only what passes on headers.
function(_tavrel_link_closure target linkOnly out)
  get_target_property(type ${target} TYPE)
  set(direct)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(NOT direct)
      set(direct)
    endif()
  endif()
  _tavrel_link_targets("${direct}" TRUE todo)
  list(REMOVE_DUPLICATES todo)
  set(seen)
  # Breadth first; what is queued was never seen.
  while(todo)
    list(POP_FRONT todo item)
    list(APPEND seen ${item})
    get_target_property(passed ${item} INTERFACE_LINK_LIBRARIES)
    if(passed)
      _tavrel_link_targets("${passed}" ${linkOnly} more)
      list(APPEND todo ${more})
      list(REMOVE_DUPLICATES todo)
      list(REMOVE_ITEM todo ${seen})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_tavrel_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tavrel_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Writes what the include check reads, and makes every compiled target of the
# project wait for the check. Called once, at the end of the top-level list.
function(tavrel_write_layering_map)
  set(map "# Written by cmake/TavrelLayering.cmake; read by TavrelCheckIncludes.cmake.\n")
  string(APPEND map "set(TAVREL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\n")
  get_property(offered GLOBAL PROPERTY TAVREL_OFFERED)
  foreach(entry IN LISTS offered)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 file)
    list(GET parts 2 owner)
    # One header may be offered by more than one target (the two test mains).
    string(APPEND map "list(APPEND \"TAVREL_OWNER_${name}\" ${owner})\n"
                      "list(APPEND \"TAVREL_FILE_${file}\" ${owner})\n")
  endforeach()
  _tavrel_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(checked)
  set(programs)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    list(APPEND checked ${target})
    add_dependencies(${target} tavrel_layering)
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    set(files)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${source} generated)
      if(NOT generated AND source MATCHES "\\.(c|cc|cpp|cxx|h|hh|hpp)$" AND EXISTS ${source})
        list(APPEND files ${source})
      endif()
    endforeach()
    _tavrel_link_closure(${target} FALSE reach)
    _tavrel_link_closure(${target} TRUE links)
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(NOT direct)
      set(direct)
    endif()
    _tavrel_link_targets("${direct}" TRUE direct)
    get_target_property(kind ${target} TAVREL_KIND)
    string(APPEND map "set(TAVREL_FILES_${target} \"${files}\")\n"
                      "set(TAVREL_REACH_${target} ${target} ${reach})\n"
                      "set(TAVREL_LINKS_${target} ${links})\n"
                      "set(TAVREL_DIRECT_${target} ${direct})\n")
    if(kind)
      get_target_property(declared ${target} TAVREL_DECLARED)
      _tavrel_link_targets("${declared}" TRUE declared)
      cmake_path(RELATIVE_PATH sourceDir BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/src OUTPUT_VARIABLE folder)
      string(APPEND map "set(TAVREL_KIND_${target} ${kind})\n"
                        "set(TAVREL_DECLARED_${target} ${declared})\n"
                        "set(TAVREL_FOLDER_${target} ${folder})\n")
    elseif(type STREQUAL "EXECUTABLE")
      # A program of src/ (not a test's, a benchmark's or a fuzz target's).
      set(shippedRoot ${PROJECT_SOURCE_DIR}/src)
      cmake_path(IS_PREFIX shippedRoot ${sourceDir} NORMALIZE shipped)
      if(shipped)
        list(APPEND programs ${target})
      endif()
    endif()
  endforeach()
  string(APPEND map "set(TAVREL_TARGETS ${checked})\n"
                    "set(TAVREL_PROGRAMS ${programs})\n")
  file(CONFIGURE OUTPUT ${TAVREL_LAYERING_MAP} CONTENT "${map}" @ONLY)

  # The README's paragraph on the graph, rendered from the declarations
  # (cmake/TavrelGraph.cmake); the test layering.readme fails while the
  # README's differs.
  add_custom_target(tavrel_readme_graph
    COMMAND ${CMAKE_COMMAND} -DMAP=${TAVREL_LAYERING_MAP} -DMODE=write -DREADME=${PROJECT_SOURCE_DIR}/README.md
            -P ${PROJECT_SOURCE_DIR}/cmake/TavrelGraph.cmake
    COMMENT "Writing the library graph into README.md"
    VERBATIM)
endfunction()
