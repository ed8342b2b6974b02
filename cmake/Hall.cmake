# Helpers shared by every module's CMakeLists.txt.

# Threaded test binaries are also built and run in the ThreadSanitizer
# configuration; this target builds all of them there.
if(NOT TARGET threaded_tests)
  add_custom_target(threaded_tests)
endif()

# hall_add_test(<name> SOURCES <files...> [LIBS <targets...>] [THREADED]
#               [RESOURCE_LOCK <names...>] [LABELS <labels...>] [TIMEOUT <s>])
#
# One GoogleTest binary, registered as one CTest test. The binary runs with
# the build's bin folder as its working directory. THREADED marks a binary
# whose tests exercise threads; it then also runs under ThreadSanitizer.
function(hall_add_test name)
  cmake_parse_arguments(T "THREADED" "TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK;LABELS" ${ARGN})
  if(NOT HALL_BUILD_TESTS)
    return()
  endif()
  if(HALL_SANITIZER STREQUAL "tsan" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} hall_testing_main GTest::gtest GTest::gmock)
  # Every test binary keeps its datagrams on the loopback network: a send
  # anywhere else is dropped and fails the test that caused it.
  target_link_libraries(${name} PRIVATE $<TARGET_NAME_IF_EXISTS:winsock_testing>)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(labels ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
    add_dependencies(threaded_tests ${name})
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# hall_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
# A Google Benchmark program, built only with HALL_BUILD_BENCHMARKS and never
# registered as a test.
function(hall_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT HALL_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  # testing/bench_times.h: the reporter behind the summaries of ratios.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/include)
endfunction()

# hall_dll(<target> <file name>): give a shared library exactly the file name
# a program loads it by on Windows, e.g. hall_dll(bass "bass.dll").
function(hall_dll target filename)
  get_filename_component(base ${filename} NAME_WLE)
  get_filename_component(ext ${filename} LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext})
endfunction()

# hall_public_headers(<target> <folder>... [FILES <headers...>])
# The headers that users of <target> include: every header below the given
# folders (relative to the current source folder), or only the listed ones.
# Users in this tree include them from those folders; an installed tree has
# them where cmake/Install.cmake puts the target's headers.
function(hall_public_headers target)
  cmake_parse_arguments(H "" "" "FILES" ${ARGN})
  set(folders)
  foreach(folder IN LISTS H_UNPARSED_ARGUMENTS)
    list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  endforeach()
  set(files ${H_FILES})
  if(NOT files)
    foreach(folder IN LISTS folders)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*.h)
      list(APPEND files ${found})
    endforeach()
  endif()
  target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${folders} FILES ${files})
endfunction()
