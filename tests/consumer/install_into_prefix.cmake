# install_into_prefix(BUILD_DIR WORK_DIR PREFIX_VARIABLE): installs BUILD_DIR
# into a fresh prefix under WORK_DIR (removed first) and sets
# PREFIX_VARIABLE to it; fails the script when the install fails.
function(install_into_prefix build_dir work_dir prefix_variable)
  file(REMOVE_RECURSE "${work_dir}")
  set(prefix "${work_dir}/prefix")
  execute_process(
    COMMAND ${CMAKE_COMMAND} --install "${build_dir}" --prefix "${prefix}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "install failed (${status}):\n${output}")
  endif()
  set(${prefix_variable} "${prefix}" PARENT_SCOPE)
endfunction()
