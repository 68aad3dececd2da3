# Builds and runs the host of tests/consumer/host in a fresh WORK_DIR, as a
# project outside the tree that takes the library one way (MODE):
#   find_package  - from the package installed out of BUILD_DIR into a prefix
#   pkg_config    - the same prefix, through pkg-config
#   subdirectory  - from the sources in SOURCE_DIR, through add_subdirectory
# The host is built with the same compiler, flags, build type and generator
# as the library.
foreach(variable MODE SOURCE_DIR BUILD_DIR WORK_DIR CXX_COMPILER GENERATOR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "build_host.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(host_build "${WORK_DIR}/build")

set(configure_args
  -S "${CMAKE_CURRENT_LIST_DIR}/${MODE}" -B "${host_build}" -G "${GENERATOR}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")

if(MODE STREQUAL "find_package" OR MODE STREQUAL "pkg_config")
  run_step(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
endif()

if(MODE STREQUAL "find_package")
  list(APPEND configure_args "-DCMAKE_PREFIX_PATH=${prefix}")
elseif(MODE STREQUAL "pkg_config")
  file(GLOB_RECURSE pc_files "${prefix}/*/volprofile.pc")
  if(NOT pc_files)
    message(FATAL_ERROR "no volprofile.pc installed under ${prefix}")
  endif()
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
elseif(MODE STREQUAL "subdirectory")
  list(APPEND configure_args "-DVOLPROFILE_SOURCE_DIR=${SOURCE_DIR}")
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()

run_step(${CMAKE_COMMAND} ${configure_args})
run_step(${CMAKE_COMMAND} --build "${host_build}" -j 4)
run_step("${host_build}/host")
if(NOT step_output MATCHES "found 3 of 4")
  message(FATAL_ERROR "unexpected host output: ${step_output}")
endif()
message(STATUS "host (${MODE}): ${step_output}")
