#ifndef VOLPROFILE_FUZZ_ARCHIVE_LOAD_FUZZER_H
#define VOLPROFILE_FUZZ_ARCHIVE_LOAD_FUZZER_H

// Loads an array of one element type from arbitrary bytes. An accepted
// archive, stored again and loaded again, must give the same elements bit for
// bit; a refused one (the archive or the invalid-argument exception) must
// leave the array exactly as it was. Loading may never allocate more than a
// small multiple of the bytes given.
#include "fuzz_support.h"

#include <volprofile/testing/allocation_seam.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace fuzzing {

template <class TYPE, class ARG_TYPE>
struct ArchiveFields : CArray<TYPE, ARG_TYPE> {
  static int Capacity(const CArray<TYPE, ARG_TYPE> &array) {
    return array.*(&ArchiveFields::m_nCapacity);
  }
};

// The array's buffer, fields and element bytes.
template <class TYPE, class ARG_TYPE>
std::vector<unsigned char> Snapshot(const CArray<TYPE, ARG_TYPE> &array) {
  std::vector<unsigned char> state(sizeof(void *) + 2 * sizeof(int));
  const void *data = array.GetData();
  const int size = array.GetSize();
  const int capacity = ArchiveFields<TYPE, ARG_TYPE>::Capacity(array);
  std::memcpy(state.data(), &data, sizeof data);
  std::memcpy(state.data() + sizeof data, &size, sizeof size);
  std::memcpy(state.data() + sizeof data + sizeof size, &capacity,
              sizeof capacity);
  const auto *first = reinterpret_cast<const unsigned char *>(data);
  if (first != nullptr) {
    state.insert(state.end(), first,
                 first + static_cast<std::size_t>(size) * sizeof(TYPE));
  }
  return state;
}

// The data fields of the elements, with doubles by their bits.
inline void Push(std::vector<std::uint64_t> &out, int value) {
  out.push_back(static_cast<std::uint32_t>(value));
}

inline std::vector<std::uint64_t> Fields(const CArray<int, int &> &array) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < array.GetSize(); ++i) {
    Push(out, array.GetAt(i));
  }
  return out;
}
inline std::vector<std::uint64_t> Fields(const CArray<CNode, CNode &> &array) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < array.GetSize(); ++i) {
    Push(out, array.GetAt(i).m_nLeft);
    Push(out, array.GetAt(i).m_nRight);
  }
  return out;
}
inline std::vector<std::uint64_t>
Fields(const CArray<CSession, CSession &> &array) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < array.GetSize(); ++i) {
    const CSession &level = array.GetAt(i);
    Push(out, level.m_nPrice);
    Push(out, level.m_nHigh);
    Push(out, level.m_nLow);
    out.push_back(BitsOf(level.m_dVolume));
  }
  return out;
}
inline std::vector<std::uint64_t>
Fields(const CArray<CVolIndex, CVolIndex> &array) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < array.GetSize(); ++i) {
    out.push_back(BitsOf(array.GetAt(i).m_dVolume));
    Push(out, array.GetAt(i).m_nIndex);
  }
  return out;
}

template <class Array> Outcome Load(Array &array, const std::string &bytes) {
  std::stringbuf stream(bytes);
  CArchive ar(stream, CArchive::load);
  return Run([&] { array.Serialize(ar); });
}

template <class Array> std::string Store(Array &array) {
  std::stringbuf stream;
  CArchive ar(stream, CArchive::store);
  VP_FUZZ_CHECK(Run([&] {
                  array.Serialize(ar);
                  ar.Close();
                }) == Outcome::kDone);
  return stream.str();
}

template <class TYPE, class ARG_TYPE>
void FuzzArchiveLoad(const std::uint8_t *data, std::size_t size) {
  using Array = CArray<TYPE, ARG_TYPE>;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const long long liveBlocks = volprofile::GetAllocationCounters().liveBlocks;
  {
    // Elements of its own, so that a refused load has something to keep.
    Array target;
    target.SetSize(3, -1);
    const std::vector<unsigned char> before = Snapshot(target);

    const std::size_t liveBytes = volprofile::GetAllocationCounters().liveBytes;
    volprofile::ResetAllocationPeak();
    const Outcome outcome = Load(target, bytes);
    const std::size_t grown =
        volprofile::GetAllocationCounters().peakBytes - liveBytes;
    VP_FUZZ_CHECK(grown <= 4 * size + 1024);

    if (outcome == Outcome::kDone) {
      const std::string again = Store(target);
      Array reloaded;
      VP_FUZZ_CHECK(Load(reloaded, again) == Outcome::kDone);
      VP_FUZZ_CHECK(Fields(reloaded) == Fields(target));
      // The stored form is canonical: storing the reloaded array repeats it.
      VP_FUZZ_CHECK(Store(reloaded) == again);
    } else {
      VP_FUZZ_CHECK(outcome == Outcome::kArchive ||
                    outcome == Outcome::kInvalidArgument);
      VP_FUZZ_CHECK(Snapshot(target) == before);
    }
  }
  VP_FUZZ_CHECK(volprofile::GetAllocationCounters().liveBlocks == liveBlocks);
}

} // namespace fuzzing

#endif // VOLPROFILE_FUZZ_ARCHIVE_LOAD_FUZZER_H
