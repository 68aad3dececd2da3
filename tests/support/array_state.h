#ifndef VOLPROFILE_TESTS_SUPPORT_ARRAY_STATE_H
#define VOLPROFILE_TESTS_SUPPORT_ARRAY_STATE_H

#include "support/session_array_probe.h"

#include <volprofile/volprofile.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace reliability {

// Everything that tells one array's state apart: the buffer's address, the
// four fields, the bytes of the live elements and, for a volume index, the
// search start. Two states are equal only if the array is the same bit for bit.
struct ArrayState {
  std::string name;
  const void *data = nullptr;
  int size = 0;
  int capacity = 0;
  int growBy = 0;
  bool hasSearchStart = false;
  int searchStart = 0;
  std::vector<unsigned char> bytes;

  bool operator==(const ArrayState &other) const {
    return name == other.name && data == other.data && size == other.size &&
           capacity == other.capacity && growBy == other.growBy &&
           hasSearchStart == other.hasSearchStart &&
           searchStart == other.searchStart && bytes == other.bytes;
  }
  bool operator!=(const ArrayState &other) const { return !(*this == other); }
};

using ObjectState = std::vector<ArrayState>;

// The state with each buffer address reduced to whether there is a buffer:
// for comparing two distinct objects, whose buffers lie apart.
inline ObjectState WithoutAddresses(ObjectState state) {
  static const unsigned char kSomeBuffer = 0;
  for (ArrayState &array : state) {
    if (array.data != nullptr) {
      array.data = &kSomeBuffer;
    }
  }
  return state;
}

inline std::ostream &operator<<(std::ostream &out, const ArrayState &state) {
  out << state.name << "{data " << state.data << ", size " << state.size
      << ", capacity " << state.capacity << ", growBy " << state.growBy;
  if (state.hasSearchStart) {
    out << ", search start " << state.searchStart;
  }
  out << ", " << state.bytes.size() << " content bytes}";
  return out;
}

// Reads the protected fields of any array through a derived class, which may
// name them.
template <class TYPE, class ARG_TYPE>
struct ArrayFields : CArray<TYPE, ARG_TYPE> {
  static int Capacity(const CArray<TYPE, ARG_TYPE> &array) {
    return array.*(&ArrayFields::m_nCapacity);
  }
  static int GrowBy(const CArray<TYPE, ARG_TYPE> &array) {
    return array.*(&ArrayFields::m_nGrowBy);
  }
};

template <class TYPE, class ARG_TYPE>
ArrayState StateOf(const std::string &name,
                   const CArray<TYPE, ARG_TYPE> &array) {
  ArrayState state;
  state.name = name;
  state.data = array.GetData();
  state.size = array.GetSize();
  state.capacity = ArrayFields<TYPE, ARG_TYPE>::Capacity(array);
  state.growBy = ArrayFields<TYPE, ARG_TYPE>::GrowBy(array);
  if (state.data != nullptr && state.size > 0) {
    const auto *first = static_cast<const unsigned char *>(state.data);
    state.bytes.assign(first, first + static_cast<std::size_t>(state.size) *
                                          sizeof(TYPE));
  }
  return state;
}

inline ArrayState StateOf(const std::string &name,
                          const CVolIndexArray &index) {
  ArrayState state =
      StateOf(name, static_cast<const CArray<CVolIndex, CVolIndex> &>(index));
  state.hasSearchStart = true;
  state.searchStart = index.m_nDataStartIdx;
  return state;
}

// The probe with the state of both its arrays.
class ProbedSessionArray : public SessionArrayProbe {
public:
  ObjectState State() const {
    return {StateOf("levels", m_arrSession), StateOf("index", m_arrVolIndex)};
  }
};

} // namespace reliability

#endif // VOLPROFILE_TESTS_SUPPORT_ARRAY_STATE_H
