# The layer rules of the build.
#
#   norv_library(NAME SOURCES...)  a static library of one folder (the folder of its
#                                  sources, relative to the source root)
#   norv_uses(NAME LIBS...)        the libraries it may use (linked PUBLIC)
#   norv_test_area(AREA LIBS... [TESTS FOLDERS...])
#                                  the test programs of tests/AREA: they link LIBS (and
#                                  through them what those use) and nothing above, and
#                                  may include the test headers of the areas below them
#                                  (and of tests/FOLDERS, whose support they link)
#   norv_layer_checks()            after every library and test area: the checks below
#
# The include check (tools/check_layers.cmake) runs at every build and fails it when a
# source of a library includes a header from a folder outside the library's own and
# those of the libraries it uses, directly or through them. The link check builds,
# for every library, a program that links the whole library (every object) against
# exactly what it names: a call into a library it does not name is an undefined
# symbol there. The test areas are held to the same rules: the include check covers
# tests/AREA with the folders of its libraries' closure, and a test program that calls
# into a layer above its libraries does not link.
#
# The file-table check (tools/check_file_calls.cmake) runs nm -u over the objects of
# every library and program of the project (those defined before norv_layer_checks,
# bench/'s drivers aside)
# and fails the build when one calls the C library's file system (tools/file_calls.txt)
# itself: every such call goes through file_ops, in the library named by
# norv_file_table_library, whose own two exceptions the script names.

set_property(GLOBAL PROPERTY NORV_LIBRARIES "")

function(norv_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  list(GET ARGN 0 first)
  get_filename_component(dir ${first} DIRECTORY)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
  set_property(GLOBAL APPEND PROPERTY NORV_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY NORV_FOLDER_${name} ${folder})
  set_property(GLOBAL PROPERTY NORV_USES_${name} "")
endfunction()

function(norv_file_table_library name)
  set_property(GLOBAL PROPERTY NORV_FILE_TABLE_LIBRARY ${name})
endfunction()

# The executables defined in dir and below (the programs, tools and the libraries'
# benches); the bench drivers of bench/ drive the programs as the tests do, and are
# outside the check as the tests are.
function(norv_programs_in dir out)
  set(result "")
  # The bench's drivers and the tests (fuzz targets included) drive the programs from
  # outside, as a user does: they may call the C library's file system themselves.
  if(dir STREQUAL "${CMAKE_SOURCE_DIR}/bench" OR dir MATCHES "^${CMAKE_SOURCE_DIR}/tests(/|$)")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT t MATCHES "^layer_link_")
      list(APPEND result ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    norv_programs_in(${d} more)
    list(APPEND result ${more})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(norv_file_call_check target)
  get_property(table_library GLOBAL PROPERTY NORV_FILE_TABLE_LIBRARY)
  set(stamp ${CMAKE_BINARY_DIR}/layer_check/file_calls_${target}.ok)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIST=${CMAKE_SOURCE_DIR}/tools/file_calls.txt
            "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${target}>,|>"
            -DTABLE_LIBRARY=${table_library} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/tools/check_file_calls.cmake
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/tools/file_calls.txt
            ${CMAKE_SOURCE_DIR}/tools/check_file_calls.cmake
    COMMENT "Checking that ${target} reaches files through the file table"
    VERBATIM)
  list(APPEND NORV_FILE_CALL_STAMPS ${stamp})
  set(NORV_FILE_CALL_STAMPS ${NORV_FILE_CALL_STAMPS} PARENT_SCOPE)
endfunction()

function(norv_uses name)
  target_link_libraries(${name} PUBLIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY NORV_USES_${name} ${ARGN})
endfunction()

function(norv_test_area area)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "TESTS")
  set_property(GLOBAL APPEND PROPERTY NORV_TEST_AREAS ${area})
  set_property(GLOBAL PROPERTY NORV_TEST_LIBS_${area} ${arg_UNPARSED_ARGUMENTS})
  set_property(GLOBAL PROPERTY NORV_TEST_EXTRA_${area} ${arg_TESTS})
endfunction()

# The folders of the libraries, and of every library reachable from them.
function(norv_folders_of out)
  set(result "")
  foreach(lib ${ARGN})
    norv_closure(${lib} closure)
    foreach(u ${lib} ${closure})
      get_property(f GLOBAL PROPERTY NORV_FOLDER_${u})
      if(NOT f IN_LIST result)
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The test folders a test area may include: its own, the harness, those of the areas
# named like the folders of its libraries' closure, and the extra ones it names.
function(norv_test_folders_of area out)
  get_property(libs GLOBAL PROPERTY NORV_TEST_LIBS_${area})
  get_property(extra GLOBAL PROPERTY NORV_TEST_EXTRA_${area})
  get_property(areas GLOBAL PROPERTY NORV_TEST_AREAS)
  norv_folders_of(folders ${libs})
  set(result tests/${area} tests/harness)
  foreach(f ${folders} ${extra})
    if(f IN_LIST areas AND NOT tests/${f} IN_LIST result)
      list(APPEND result tests/${f})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Every library reachable from name through norv_uses.
function(norv_closure name out)
  set(result "")
  set(todo ${name})
  while(todo)
    list(POP_FRONT todo lib)
    get_property(uses GLOBAL PROPERTY NORV_USES_${lib})
    foreach(u ${uses})
      if(NOT u IN_LIST result)
        list(APPEND result ${u})
        list(APPEND todo ${u})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(norv_layer_checks)
  get_property(libraries GLOBAL PROPERTY NORV_LIBRARIES)
  set(table "")
  set(sources "")
  foreach(lib ${libraries})
    get_property(folder GLOBAL PROPERTY NORV_FOLDER_${lib})
    norv_closure(${lib} closure)
    set(allowed ${folder})
    foreach(u ${closure})
      get_property(f GLOBAL PROPERTY NORV_FOLDER_${u})
      list(APPEND allowed ${f})
    endforeach()
    list(JOIN allowed "," allowed_text)
    string(APPEND table "${lib} ${folder} ${allowed_text}\n")
    file(GLOB lib_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
         ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${lib_files})

    # The link check.
    add_executable(layer_link_${lib} ${CMAKE_SOURCE_DIR}/tools/layer_link_main.cpp)
    target_link_libraries(layer_link_${lib} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    set_target_properties(layer_link_${lib} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                          ${CMAKE_BINARY_DIR}/layer_check)
  endforeach()
  # The test areas and the harness beneath them all.
  get_property(areas GLOBAL PROPERTY NORV_TEST_AREAS)
  if(areas)
    string(APPEND table "norv_harness tests/harness tests/harness,platform\n")
    file(GLOB harness_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/harness/*.cpp
         ${CMAKE_SOURCE_DIR}/tests/harness/*.h)
    list(APPEND sources ${harness_files})
  endif()
  foreach(area ${areas})
    get_property(libs GLOBAL PROPERTY NORV_TEST_LIBS_${area})
    norv_folders_of(folders ${libs})
    norv_test_folders_of(${area} test_folders)
    list(APPEND folders ${test_folders} gtest)
    list(JOIN folders "," allowed_text)
    string(APPEND table "tests_${area} tests/${area} ${allowed_text}\n")
    file(GLOB area_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp
         ${CMAKE_SOURCE_DIR}/tests/${area}/*.h)
    list(APPEND sources ${area_files})
  endforeach()
  set(NORV_FILE_CALL_STAMPS "")
  norv_programs_in(${CMAKE_SOURCE_DIR} programs)
  foreach(target ${libraries} ${programs})
    norv_file_call_check(${target})
  endforeach()
  add_custom_target(layer_file_calls ALL DEPENDS ${NORV_FILE_CALL_STAMPS})
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${table}")
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layer_check/includes.ok
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DTABLE=${CMAKE_BINARY_DIR}/layers.txt
            -DSTAMP=${CMAKE_BINARY_DIR}/layer_check/includes.ok
            -P ${CMAKE_SOURCE_DIR}/tools/check_layers.cmake
    DEPENDS ${sources} ${CMAKE_BINARY_DIR}/layers.txt ${CMAKE_SOURCE_DIR}/tools/check_layers.cmake
    COMMENT "Checking the layers' includes"
    VERBATIM)
  add_custom_target(layer_includes ALL DEPENDS ${CMAKE_BINARY_DIR}/layer_check/includes.ok)
endfunction()
