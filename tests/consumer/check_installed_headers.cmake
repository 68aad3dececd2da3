# Installs BUILD_DIR into a fresh prefix under WORK_DIR and fails when an
# installed header mentions the allocation counters or the failure seam:
# those are for the tests, benchmarks and fuzz targets only.
foreach(variable BUILD_DIR WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_installed_headers.cmake needs -D${variable}=...")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/install_into_prefix.cmake")
install_into_prefix("${BUILD_DIR}" "${WORK_DIR}" prefix)

file(GLOB_RECURSE headers "${prefix}/include/*")
if(NOT EXISTS "${prefix}/include/volprofile/volprofile.h")
  message(FATAL_ERROR "no volprofile/volprofile.h installed under ${prefix}")
endif()
set(testing_names
  AllocationCounters GetAllocationCounters ResetAllocationPeak
  FailAllocationAfter ClearAllocationFailure allocation_seam)
set(failures "")
foreach(header IN LISTS headers)
  file(READ "${header}" content)
  foreach(name IN LISTS testing_names)
    string(FIND "${content}" "${name}" at)
    if(NOT at EQUAL -1)
      file(RELATIVE_PATH shown "${prefix}" "${header}")
      string(APPEND failures "  ${shown} mentions ${name}\n")
    endif()
  endforeach()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "installed headers name the testing seam:\n${failures}")
endif()
list(LENGTH headers count)
message(STATUS "${count} installed headers checked")
