# Compares the dynamic symbols that LIBRARY defines (demangled, with NM) with
# the list in EXPECTED, one symbol a line: fails when an expected symbol is
# missing or another one is exported. Adding to the library's interface means
# adding to the list.
execute_process(
  COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

# One entry per symbol name, without address and kind; a name can show more
# than once (a constructor's complete and base object versions).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(symbols "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* [A-Za-z] (.*)$")
    set(symbol "${CMAKE_MATCH_1}")
    # What a sanitizer or coverage build adds is no part of the interface:
    # its own hooks, the type descriptions of function types that clang's
    # function check emits, and the standard library's templates that an
    # unoptimised build leaves out of line (libstdc++ gives them default
    # visibility, so they are exported as weak copies).
    if(symbol MATCHES "^__(odr_asan|asan|ubsan|sanitizer|sancov|llvm_profile|llvm_prf|profc|profd|covrec)")
    elseif(symbol MATCHES "^typeinfo (name )?for [^(]*\\(.*\\)$")
    elseif(symbol MATCHES "^[^(]*(^|[ *&])(std|__gnu_cxx)::")
    else()
      list(APPEND symbols "${symbol}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES symbols)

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
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "exported symbols of ${LIBRARY}:\n${failures}")
endif()
message(STATUS "${count} exported symbols checked")
