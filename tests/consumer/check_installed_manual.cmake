# Installs BUILD_DIR into a fresh prefix under WORK_DIR and fails unless the
# manual page and the bash and zsh completions are installed where man, bash
# and zsh look for them, as the build wrote them into MANUAL_DIR.
foreach(variable BUILD_DIR WORK_DIR MANUAL_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_installed_manual.cmake needs -D${variable}=...")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/install_into_prefix.cmake")
install_into_prefix("${BUILD_DIR}" "${WORK_DIR}" prefix)

set(failures "")
foreach(pair
    "volprofile.1|share/man/man1/volprofile.1"
    "volprofile.bash|share/bash-completion/completions/volprofile"
    "_volprofile|share/zsh/site-functions/_volprofile")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 built)
  list(GET pair 1 installed)
  if(NOT EXISTS "${prefix}/${installed}")
    string(APPEND failures "  ${installed} is not installed\n")
    continue()
  endif()
  file(READ "${MANUAL_DIR}/${built}" expected)
  file(READ "${prefix}/${installed}" content)
  if(NOT content STREQUAL expected OR content STREQUAL "")
    string(APPEND failures "  ${installed} is not the build's ${built}\n")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "manual files under ${prefix}:\n${failures}")
endif()
message(STATUS "the manual page and completions are installed")
