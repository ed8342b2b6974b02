# Installs a build into a temporary prefix and builds and runs host projects
# against it as projects outside this tree would: find_package with
# CMAKE_PREFIX_PATH naming the prefix, nothing else. Fails when anything of
# the tests or benchmarks was installed, or when a host does not configure,
# build or run to its end with 0. The temporary folder goes in every case.
#
#   cmake -DBUILD_DIR=<build> -DHOSTS=<host project folder>[|<folder>...]
#         -DLIBDIR=<lib folder> -DINCLUDEDIR=<include folder> -DGENERATOR=<generator> -DMAKE_PROGRAM=<program> -DCXX_COMPILER=<compiler>
#         -DBUILD_TYPE=<type> -P check_installed_host.cmake
#
# Each host project builds one program named after its folder.

set(tmp /tmp)
if(DEFINED ENV{TMPDIR})
  set(tmp $ENV{TMPDIR})
endif()
execute_process(COMMAND mktemp -d ${tmp}/hall-host-XXXXXX
                OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot make a temporary folder in ${tmp}")
endif()
set(prefix ${work}/prefix)

function(fail text)
  file(REMOVE_RECURSE ${work})
  message(FATAL_ERROR "${text}")
endfunction()

# step(<what> <execute_process arguments>...): runs the command, output and
# errors together; fails with them unless it ends with 0.
function(step what)
  execute_process(${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    fail("${what}: ended with ${status}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

step("installing ${BUILD_DIR}" COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Shared objects, headers and package files only: no program, archive or
# variant of a library in a folder of its own, as tests use, and nothing
# named as the tests, their support and the benchmarks are.
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
set(unwanted)
foreach(file IN LISTS installed)
  string(TOLOWER ${file} name)
  if(NOT file MATCHES "^(${LIBDIR}/[^/]+\\.(so|dll)|${LIBDIR}/cmake/[^/]+/[^/]+\\.cmake|${INCLUDEDIR}/.+\\.h)$" OR
     name MATCHES "test(s|ing)?([/_.]|$)|bench|fixture")
    list(APPEND unwanted ${file})
  endif()
endforeach()
if(unwanted)
  list(JOIN unwanted "\n  " unwanted)
  fail("installed, though no host needs it:\n  ${unwanted}")
endif()

string(REPLACE "|" ";" hosts "${HOSTS}")
foreach(host IN LISTS hosts)
  get_filename_component(name ${host} NAME)
  set(build ${work}/${name})
  step("configuring ${name} against ${prefix}"
       COMMAND ${CMAKE_COMMAND} -S ${host} -B ${build} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
               -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
               -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
  step("building ${name}" COMMAND ${CMAKE_COMMAND} --build ${build})
  # The libraries are found through the program's and their own RPATH only.
  file(MAKE_DIRECTORY ${work}/run-${name})
  step("running ${name}" COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${build}/${name}
       WORKING_DIRECTORY ${work}/run-${name})
  message("${name}:\n${output}")
endforeach()

file(REMOVE_RECURSE ${work})
