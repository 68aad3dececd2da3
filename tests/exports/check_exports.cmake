# Compares the dynamic symbols that LIBRARY defines (demangled, with NM) with
# the list in EXPECTED, one symbol a line: fails when an expected symbol is
# missing, another one is exported, or an exported symbol belongs to the
# standard library. Adding to the library's interface means adding to the
# list.
execute_process(
  COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

# An entity of the standard library (a template instantiated out of line, a
# function's static table, a vtable) is never the library's to export, listed
# or not. The entity's name is the last word before the parameters once the
# template arguments are dropped: "void std::vector<T>::_M_realloc_insert<..>(..)"
# names std::vector::_M_realloc_insert; "CArchive::CArchive(std::..&)" names
# CArchive::CArchive; "typeinfo for std::X" names std::X.
function(is_standard_library symbol result)
  set(name "${symbol}")
  string(REPLACE "operator<<" "operator_shift" name "${name}")
  string(REPLACE "operator>>" "operator_shift" name "${name}")
  string(REPLACE "operator->" "operator_arrow" name "${name}")
  set(previous "")
  while(NOT name STREQUAL previous)
    set(previous "${name}")
    string(REGEX REPLACE "<[^<>]*>" "" name "${name}")
  endwhile()
  string(REGEX REPLACE "\\(.*$" "" name "${name}")
  string(REGEX REPLACE "^.* " "" name "${name}")
  if(name MATCHES "^(std|__gnu_cxx)::" AND NOT symbol MATCHES "::operator ")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# One entry per symbol name, without address and kind; a name can show more
# than once (a constructor's complete and base object versions).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(symbols "")
set(standard "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* [A-Za-z] (.*)$")
    set(symbol "${CMAKE_MATCH_1}")
    # What a sanitizer or coverage build adds is no part of the interface:
    # its own hooks and the type descriptions of function types that clang's
    # function check emits.
    if(symbol MATCHES "^__(odr_asan|asan|ubsan|sanitizer|sancov|llvm_profile|llvm_prf|profc|profd|covrec)")
    elseif(symbol MATCHES "^typeinfo (name )?for [^(]*\\(.*\\)$")
    else()
      is_standard_library("${symbol}" from_standard_library)
      if(from_standard_library)
        list(APPEND standard "${symbol}")
      else()
        list(APPEND symbols "${symbol}")
      endif()
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES symbols)
list(REMOVE_DUPLICATES standard)

file(STRINGS "${EXPECTED}" expected)
string(REPLACE ";" "\\;" expected "${expected}")
list(REMOVE_DUPLICATES expected)

set(failures "")
foreach(symbol IN LISTS expected)
  list(FIND symbols "${symbol}" found)
  if(found EQUAL -1)
    string(APPEND failures "  missing: ${symbol}\n")
  endif()
endforeach()
foreach(symbol IN LISTS symbols)
  list(FIND expected "${symbol}" found)
  if(found EQUAL -1)
    string(APPEND failures "  not expected: ${symbol}\n")
  endif()
endforeach()

list(LENGTH expected count)
if(count EQUAL 0)
  string(APPEND failures "  no expected symbol read from ${EXPECTED}\n")
endif()
foreach(symbol IN LISTS standard)
  string(APPEND failures "  standard library: ${symbol}\n")
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "exported symbols of ${LIBRARY}:\n${failures}")
endif()
message(STATUS "${count} exported symbols checked")
