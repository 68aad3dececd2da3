# Fails when a folder of the tool (TOOL) includes, directly or through other
# folders, a folder that includes it back, when two folders hold a header of
# the same name (one include path finds only one), or when a file of the
# Python module (PYTHON) includes a header of the tool's command/ folder.
#   cmake -DTOOL=tools/volprofile -DPYTHON=python/extension -P check_layers.cmake
cmake_minimum_required(VERSION 3.16)

get_filename_component(TOOL "${TOOL}" ABSOLUTE)
get_filename_component(PYTHON "${PYTHON}" ABSOLUTE)
if(NOT IS_DIRECTORY "${TOOL}" OR NOT IS_DIRECTORY "${PYTHON}")
  message(FATAL_ERROR "TOOL and PYTHON must name folders")
endif()

# Each file of a folder under TOOL, by name: which folder holds it.
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${TOOL}" "${TOOL}/*")
set(layers "")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${TOOL}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE "${TOOL}/${folder}"
       "${TOOL}/${folder}/*.h" "${TOOL}/${folder}/*.cpp")
  if(NOT files)
    continue()
  endif()
  list(APPEND layers "${folder}")
  set(files_of_${folder} "${files}")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(DEFINED home_of_${name} AND name MATCHES "\\.h$")
      message(SEND_ERROR "two headers named ${name}: in "
              "${home_of_${name}}/ and ${folder}/")
    endif()
    set(home_of_${name} "${folder}")
  endforeach()
endforeach()

# The quoted includes of a file, as the names of the files they name.
function(included_names path out)
  file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1"
           included "${line}")
    get_filename_component(name "${included}" NAME)
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The folders each folder includes, with one include that shows it.
foreach(folder IN LISTS layers)
  set(below_${folder} "")
  foreach(file IN LISTS files_of_${folder})
    included_names("${TOOL}/${folder}/${file}" names)
    foreach(name IN LISTS names)
      if(NOT DEFINED home_of_${name})
        continue()
      endif()
      set(other "${home_of_${name}}")
      if(other STREQUAL folder)
        continue()
      endif()
      if(NOT other IN_LIST below_${folder})
        list(APPEND below_${folder} "${other}")
        set(why_${folder}_${other} "${folder}/${file} includes ${name}")
      endif()
    endforeach()
  endforeach()
endforeach()

# From each folder, every folder it reaches with the path there; a path
# back to the folder itself is a circle.
set(circles 0)
foreach(start IN LISTS layers)
  set(queue "${start}")
  set(seen "")
  set(path_to_${start} "")
  while(queue)
    list(POP_FRONT queue folder)
    foreach(next IN LISTS below_${folder})
      set(step "${path_to_${folder}}\n    ${why_${folder}_${next}}")
      if(next STREQUAL start)
        message(SEND_ERROR "folders include each other in a circle from "
                "${start}/:${step}")
        math(EXPR circles "${circles} + 1")
        set(queue "")
        break()
      endif()
      if(NOT next IN_LIST seen)
        list(APPEND seen "${next}")
        set(path_to_${next} "${step}")
        list(APPEND queue "${next}")
      endif()
    endforeach()
  endwhile()
endforeach()

# The Python module reaches the tool below its command layer only.
file(GLOB_RECURSE module_files "${PYTHON}/*.h" "${PYTHON}/*.cpp")
foreach(path IN LISTS module_files)
  included_names("${path}" names)
  foreach(name IN LISTS names)
    if(DEFINED home_of_${name} AND home_of_${name} STREQUAL "command")
      get_filename_component(file "${path}" NAME)
      message(SEND_ERROR "the Python module's ${file} includes command/${name}")
    endif()
  endforeach()
endforeach()

list(LENGTH layers nLayers)
message(STATUS "${nLayers} folders, ${circles} circles")
