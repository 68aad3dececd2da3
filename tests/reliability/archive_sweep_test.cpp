// Storing and loading every kind of array, driven through each allocation
// failure: the array (and, when storing, the stream) must come through as it
// was.
#include "support/elements.h"
#include "support/failure_sweep.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace reliability {
namespace {

// An array and the stream that it is stored to or loaded from; the stream's
// bytes count as part of the state.
template <class Kind> struct ArrayAndStream {
  typename Kind::Array array;
  std::stringbuf stream;

  ObjectState State() const {
    ArrayState bytes;
    bytes.name = "stream";
    const std::string text = stream.str();
    bytes.bytes.assign(text.begin(), text.end());
    return {StateOf("array", array), bytes};
  }
};

template <class Kind> std::string StoredArchive(int nElements) {
  typename Kind::Array source;
  Fill(source, nElements, 3);
  std::stringbuf stream;
  CArchive ar(stream, CArchive::store);
  source.Serialize(ar);
  ar.Close();
  return stream.str();
}

template <class Kind> class ArchiveSweep : public ::testing::Test {};

using Kinds = ::testing::Types<IntArrayKind, SessionArrayKind, NodeArrayKind,
                               VolIndexArrayKind>;
struct KindNames {
  template <class Kind> static std::string GetName(int) { return Kind::Name(); }
};
TYPED_TEST_SUITE(ArchiveSweep, Kinds, KindNames);

TYPED_TEST(ArchiveSweep, LoadingAndStoringChangeNothingWhenMemoryFails) {
  using Object = ArrayAndStream<TypeParam>;
  // Enough elements for the reads to grow over several steps.
  const std::string archive = StoredArchive<TypeParam>(3000);
  const std::string name = TypeParam::Name();
  const auto loadInto = [archive](int nHeld) {
    return [archive, nHeld] {
      auto object = std::make_unique<Object>();
      Fill(object->array, nHeld, 90);
      object->stream.str(archive);
      return object;
    };
  };
  const auto load = [](Object &object) {
    CArchive ar(object.stream, CArchive::load);
    object.array.Serialize(ar);
    return 1;
  };
  SweepBothModes(SweepCase<Object>(name + " load 3000 elements into 4",
                                   loadInto(4), load));
  SweepBothModes(SweepCase<Object>(name + " load 3000 elements into none",
                                   loadInto(0), load));
  SweepBothModes(SweepCase<Object>(
      name + " store 3000 elements",
      [] {
        auto object = std::make_unique<Object>();
        Fill(object->array, 3000, 90);
        return object;
      },
      [](Object &object) {
        CArchive ar(object.stream, CArchive::store);
        object.array.Serialize(ar);
        ar.Close();
        return 1;
      }));
}

} // namespace
} // namespace reliability
