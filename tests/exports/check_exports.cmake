# Lists the dynamic symbols that LIBRARY defines (demangled, with NM) and
# fails when one that a host needs is missing or one that is internal shows.
execute_process(
  COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

# One entry per symbol name, without address and kind.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(symbols "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* [A-Za-z] (.*)$")
    list(APPEND symbols "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(failures "")

# Every member of the exported array, with its table of virtual operations.
set(volIndexArray "CArray<CVolIndex, CVolIndex>")
set(required
  "${volIndexArray}::CArray()"
  "${volIndexArray}::~CArray()"
  "${volIndexArray}::Add(CVolIndex)"
  "${volIndexArray}::Append(${volIndexArray} const&)"
  "${volIndexArray}::Copy(${volIndexArray} const&)"
  "${volIndexArray}::ElementAt(int)"
  "${volIndexArray}::ElementAt(int) const"
  "${volIndexArray}::FreeExtra()"
  "${volIndexArray}::GetAt(int)"
  "${volIndexArray}::GetAt(int) const"
  "${volIndexArray}::GetCount() const"
  "${volIndexArray}::GetData()"
  "${volIndexArray}::GetData() const"
  "${volIndexArray}::GetSize() const"
  "${volIndexArray}::GetUpperBound() const"
  "${volIndexArray}::InsertAt(int, ${volIndexArray}*)"
  "${volIndexArray}::InsertAt(int, CVolIndex, int)"
  "${volIndexArray}::IsEmpty() const"
  "${volIndexArray}::RemoveAll()"
  "${volIndexArray}::RemoveAt(int, int)"
  "${volIndexArray}::Serialize(CArchive&)"
  "${volIndexArray}::SetAt(int, CVolIndex)"
  "${volIndexArray}::SetAtGrow(int, CVolIndex)"
  "${volIndexArray}::SetSize(int, int)"
  "${volIndexArray}::operator[](int)"
  "${volIndexArray}::operator[](int) const"
  "vtable for ${volIndexArray}"
  "typeinfo for ${volIndexArray}"
  # The volume index.
  "CVolIndexArray::CVolIndexArray()"
  "CVolIndexArray::~CVolIndexArray()"
  "CVolIndexArray::Compare(CVolIndex const*, CVolIndex const*)"
  "CVolIndexArray::Sort(int (*)(CVolIndex const*, CVolIndex const*))"
  "CVolIndexArray::FindIndexArrayIndex(double, int) const"
  "CVolIndexArray::InitZeroCount()"
  "CVolIndexArray::AddZeroCount()"
  "CVolIndexArray::fnGetDataStartIdx() const"
  "vtable for CVolIndexArray"
  # The price tree's protected steps, for hosts' derived classes.
  "CSessionArray::DoBuildMergedBTree(CArray<CNode, CNode&>&)"
  "CSessionArray::DoMergeNode(CArray<CNode, CNode&>&, int, int)"
  "CSessionArray::DoStretchBTree(CArray<CNode, CNode&>&, CArray<CSession, CSession&>&)"
  "CSessionArray::DoIteration(CArray<CNode, CNode&>&, int, CArray<CSession, CSession&>&, int&)"
  # The level accumulator.
  "CLevelAccumulator::CLevelAccumulator()"
  "CLevelAccumulator::CLevelAccumulator(int)"
  "CLevelAccumulator::fnAddTick(int, double)"
  "CLevelAccumulator::fnAddRange(int, int, int, double)"
  "CLevelAccumulator::fnAddScaledTick(int, long)"
  "CLevelAccumulator::fnMerge(CLevelAccumulator&)"
  "CLevelAccumulator::fnAppendTo(CSessionArray&)"
  # The records.
  "CSession::CSession()"
  "CSession::CSession(int, int, int, double)"
  "CSession::CSession(int, double)"
  "CSession::CSession(CSession const&)"
  "CSession::operator=(CSession const&)"
  "CSession::~CSession()"
  "CNode::CNode()"
  "CNode::CNode(CNode const&)"
  "CNode::operator=(CNode const&)"
  "CNode::~CNode()"
  "CVolIndex::CVolIndex()"
  "CVolIndex::CVolIndex(int, double)"
  "CVolIndex::CVolIndex(CVolIndex const&)"
  "CVolIndex::operator=(CVolIndex const&)"
  "CVolIndex::SetData(int, double)"
  "CVolIndex::~CVolIndex()"
  # The platform facilities hosts use.
  "AfxThrowInvalidArgException()"
  "AfxThrowMemoryException()"
  "AfxThrowArchiveException(int, char const*)"
  "CString::Format(char const*, ...)"
  "typeinfo for CException"
  "typeinfo for CMemoryException"
  "typeinfo for CInvalidArgException"
  "typeinfo for CArchiveException"
  "CObject::GetRuntimeClass() const")
foreach(symbol IN LISTS required)
  list(FIND symbols "${symbol}" found)
  if(found EQUAL -1)
    string(APPEND failures "  missing: ${symbol}\n")
  endif()
endforeach()

# Nothing internal: no anonymous namespace, no volprofile::internal, no
# private helper of the array, and none of the three internal instantiations'
# own members (the protected steps of the session array take them as
# arguments, and are exported).
foreach(symbol IN LISTS symbols)
  if(symbol MATCHES "anonymous namespace"
     OR symbol MATCHES "volprofile::internal"
     OR symbol MATCHES "CArray<.*>::(ConstructElements|DestroyElements|CheckIndex|HoldsElement|InsertCopies)\\("
     OR symbol MATCHES "^((vtable|typeinfo|typeinfo name|VTT) for )?CArray<(CSession|CNode|int)[ ,]")
    string(APPEND failures "  internal: ${symbol}\n")
  endif()
endforeach()

list(LENGTH symbols count)
if(count EQUAL 0)
  string(APPEND failures "  no exported symbol found\n")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "exported symbols of ${LIBRARY}:\n${failures}")
endif()
message(STATUS "${count} exported symbols checked")
