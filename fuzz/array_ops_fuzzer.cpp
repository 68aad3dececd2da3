// Decodes a sequence of array operations from the input and runs it on a
// CArray and on a model (a std::vector plus the array's growth policy); after
// every step the array must hold what the model holds, capacity and growth
// increment included. Some steps run with an allocation failing: they must
// raise the memory exception and change nothing.
#include "fuzz_support.h"

#include <volprofile/testing/allocation_seam.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using fuzzing::BitsOf;
using fuzzing::Outcome;

// Each input picks one of four element types, then drives two arrays and their two models through
// decoded steps until the bytes run out. A step runs on the array inside fuzzing::Run, which
// reports an Outcome, and is repeated on the model, which also predicts whether the array accepts
// it. The models are copied before each step and put back when the step was refused or ran out of
// memory, so the code for a step may change them without looking at the outcome first.
bool Same(int a, int b) { return a == b; }
// Volumes are compared by their bits, so a NaN equals itself and -0.0 differs from 0.0.
bool Same(const CSession &a, const CSession &b) {
  return a.m_nPrice == b.m_nPrice && a.m_nHigh == b.m_nHigh &&
         a.m_nLow == b.m_nLow && BitsOf(a.m_dVolume) == BitsOf(b.m_dVolume);
}
bool Same(const CNode &a, const CNode &b) {
  return a.m_nLeft == b.m_nLeft && a.m_nRight == b.m_nRight;
}
bool Same(const CVolIndex &a, const CVolIndex &b) {
  return a.m_nIndex == b.m_nIndex && BitsOf(a.m_dVolume) == BitsOf(b.m_dVolume);
}

// Declared without a general definition: an element type needs a specialization below before
// RunSequence can use it.
template <class TYPE> TYPE ConsumeElement(FuzzedDataProvider &input);
template <> int ConsumeElement<int>(FuzzedDataProvider &input) {
  return input.ConsumeIntegral<int>();
}
template <> CSession ConsumeElement<CSession>(FuzzedDataProvider &input) {
  const int price = fuzzing::ConsumePrice(input);
  return CSession(price, fuzzing::ConsumePrice(input),
                  fuzzing::ConsumePrice(input), fuzzing::ConsumeVolume(input));
}
template <> CNode ConsumeElement<CNode>(FuzzedDataProvider &input) {
  CNode node;
  node.m_nLeft = input.ConsumeIntegral<int>();
  node.m_nRight = input.ConsumeIntegral<int>();
  return node;
}
template <> CVolIndex ConsumeElement<CVolIndex>(FuzzedDataProvider &input) {
  return CVolIndex(input.ConsumeIntegral<int>(), fuzzing::ConsumeVolume(input));
}

// Naming the members through a derived class gives access to them when they are protected. The
// pointer still has the base's member type, so it applies to a plain CArray without a cast.
template <class TYPE, class ARG_TYPE> struct Fields : CArray<TYPE, ARG_TYPE> {
  static int Capacity(const CArray<TYPE, ARG_TYPE> &array) {
    return array.*(&Fields::m_nCapacity);
  }
  static int GrowBy(const CArray<TYPE, ARG_TYPE> &array) {
    return array.*(&Fields::m_nGrowBy);
  }
};

// What an array should hold: its elements, capacity and growth increment.
template <class TYPE> struct Model {
  std::vector<TYPE> items;
  long long capacity = 0;
  int growBy = 0;

  int Size() const { return static_cast<int>(items.size()); }

  // The array's SetSize; false for a negative size (nothing changes).
  bool SetSize(long long newSize, int newGrowBy) {
    // Sizes arrive as long long so that a caller's sum cannot wrap before this test; those above
    // INT_MAX are refused too.
    if (newSize < 0 || newSize > INT_MAX) {
      return false;
    }
    // A negative increment keeps the stored one, which is why most steps pass -1.
    const int grow = newGrowBy >= 0 ? newGrowBy : growBy;
    if (newSize == 0) {
      capacity = 0;
    } else if (capacity == 0) {
      // The first buffer holds at least one increment: from empty, SetSize(3, 40) gives capacity
      // 40 and SetSize(50, 40) gives 50.
      capacity = std::max<long long>(newSize, grow);
    } else if (newSize > capacity) {
      long long increment = grow;
      // Without a fixed increment, growth is an eighth of the current size, held between 4 and
      // 1024. Going from 100 elements at capacity 100 to 101 adds 12 and gives 112; going to 600
      // exceeds that, so the capacity becomes exactly 600. Size() must be read before items is
      // resized below.
      if (increment == 0) {
        increment = std::clamp<long long>(Size() / 8, 4, 1024);
      }
      capacity = std::min<long long>(capacity + increment, INT_MAX);
      capacity = std::max(capacity, newSize);
    }
    // Shrinking and growing back gives default elements, not the old ones.
    items.resize(static_cast<std::size_t>(newSize), TYPE());
    growBy = grow;
    return true;
  }
};

template <class TYPE, class ARG_TYPE>
void CheckEqual(const CArray<TYPE, ARG_TYPE> &array, const Model<TYPE> &model) {
  VP_FUZZ_CHECK(array.GetSize() == model.Size());
  VP_FUZZ_CHECK(array.GetUpperBound() == model.Size() - 1);
  VP_FUZZ_CHECK(array.IsEmpty() == (model.Size() == 0 ? 1 : 0));
  VP_FUZZ_CHECK(Fields<TYPE, ARG_TYPE>::Capacity(array) == model.capacity);
  VP_FUZZ_CHECK(Fields<TYPE, ARG_TYPE>::GrowBy(array) == model.growBy);
  // The buffer follows the capacity, not the size: an array emptied by RemoveAt has no elements
  // but still has its buffer.
  VP_FUZZ_CHECK((array.GetData() == nullptr) == (model.capacity == 0));
  for (int i = 0; i < model.Size(); ++i) {
    VP_FUZZ_CHECK(Same(array.GetAt(i), model.items[i]));
  }
}

// Inserts count copies of element at index, padding first when index is at
// or past the end, as the array's InsertAt does.
template <class TYPE>
bool ModelInsert(Model<TYPE> &model, long long index, const TYPE &element,
                 long long count) {
  if (index < 0 || count <= 0) {
    return false;
  }
  const long long oldSize = model.Size();
  // With 5 elements, inserting 2 at index 8 gives 10, of which 5 to 7 are padding; inserting 3 at
  // index 2 gives 8.
  const long long total = index >= oldSize ? index + count : oldSize + count;
  if (total > INT_MAX) {
    return false;
  }
  // Called for the capacity rule, but it also appends default elements. An insertion before the
  // end cuts those off again and inserts the real ones; one at or past the end keeps them as
  // padding. The items may move here, so element must not refer into this model.
  model.SetSize(total, -1);
  if (index < oldSize) {
    model.items.resize(static_cast<std::size_t>(oldSize));
    model.items.insert(model.items.begin() + index,
                       static_cast<std::size_t>(count), element);
  } else {
    std::fill(model.items.begin() + index, model.items.end(), element);
  }
  return true;
}

// Small indices and counts, and now and then one that makes a 32-bit sum wrap.
int ConsumeIndex(FuzzedDataProvider &input, int size) {
  // One selector value in ten gives an index near INT_MAX and one a negative index. The rest run
  // up to six past the end, to reach the padding.
  switch (input.ConsumeIntegralInRange<int>(0, 9)) {
  case 0:
    return INT_MAX - input.ConsumeIntegralInRange<int>(0, 2);
  case 1:
    return -input.ConsumeIntegralInRange<int>(1, 3);
  default:
    return input.ConsumeIntegralInRange<int>(0, size + 6);
  }
}

int ConsumeCount(FuzzedDataProvider &input) {
  switch (input.ConsumeIntegralInRange<int>(0, 9)) {
  case 0:
    return INT_MAX - input.ConsumeIntegralInRange<int>(0, 2);
  case 1:
    return -input.ConsumeIntegralInRange<int>(0, 2);
  default:
    return input.ConsumeIntegralInRange<int>(0, 9);
  }
}

// Keeps the arrays small: sizes beyond this are not asked for.
constexpr int kMaxSize = 600;

template <class TYPE, class ARG_TYPE>
void RunSequence(FuzzedDataProvider &input) {
  using Array = CArray<TYPE, ARG_TYPE>;
  Array array;
  Array other;
  Model<TYPE> model;
  Model<TYPE> otherModel;

  // A step that runs out of bytes midway still completes, because the provider then returns the
  // lower bound of each range.
  while (input.remaining_bytes() > 0) {
    // The upper bound must match the last case: 13 falls to default.
    const int op = input.ConsumeIntegralInRange<int>(0, 13);
    const Model<TYPE> before = model;
    const Model<TYPE> otherBefore = otherModel;
    // expected: whether the model accepts the step (else the invalid-argument
    // exception); the model has then been changed accordingly.
    bool expected = true;
    Outcome outcome = Outcome::kDone;
    fuzzing::FailureSeam seam(input);
    switch (op) {
    case 0: {
      TYPE element = ConsumeElement<TYPE>(input);
      int result = -1;
      outcome = fuzzing::Run([&] { result = array.Add(element); });
      if (outcome == Outcome::kDone) {
        VP_FUZZ_CHECK(result == before.Size());
      }
      // Done even if Add ran out of memory; the code after the switch then restores the model.
      model.SetSize(model.Size() + 1LL, -1);
      model.items.back() = element;
      break;
    }
    case 1: {
      // Negative sizes must be refused. An increment of -1 keeps the old one, 0 selects growth by
      // size, and a positive one is fixed.
      const int size = input.ConsumeIntegralInRange<int>(-2, kMaxSize);
      const int growBy = input.ConsumeIntegralInRange<int>(-1, 40);
      outcome = fuzzing::Run([&] { array.SetSize(size, growBy); });
      expected = model.SetSize(size, growBy);
      break;
    }
    case 2: {
      const int index = ConsumeIndex(input, model.Size());
      TYPE element = ConsumeElement<TYPE>(input);
      outcome = fuzzing::Run([&] { array.SetAt(index, element); });
      expected = index >= 0 && index < model.Size();
      if (expected) {
        model.items[index] = element;
      }
      break;
    }
    case 3: {
      const int index = std::min(ConsumeIndex(input, model.Size()), INT_MAX);
      // INT_MAX - 1 and INT_MAX - 2 would be valid requests for a huge array, so they are skipped.
      // INT_MAX itself stays, because a size of index + 1 does not fit an int and must be refused.
      // Breaking here leaves outcome and expected at their defaults, so the checks below run on
      // unchanged state.
      if (index >= kMaxSize && index != INT_MAX) {
        break;
      }
      // Passes a reference to the array's own first element, which growing may move. The model
      // works from a copy taken before the call.
      const bool own = input.ConsumeBool() && model.Size() > 0;
      TYPE element = own ? model.items[0] : ConsumeElement<TYPE>(input);
      outcome = fuzzing::Run([&] {
        if (own) {
          array.SetAtGrow(index, array.GetAt(0));
        } else {
          array.SetAtGrow(index, element);
        }
      });
      expected = index >= 0 && index != INT_MAX;
      if (expected) {
        // With 3 elements, index 6 makes the size 7 and leaves 3 to 5 as default elements.
        if (index >= model.Size()) {
          model.SetSize(index + 1LL, -1);
        }
        model.items[index] = element;
      }
      break;
    }
    case 4: {
      const int index = ConsumeIndex(input, model.Size());
      const int count = ConsumeCount(input);
      const long long total = std::max<long long>(index, model.Size()) + count;
      // Skips only insertions that are valid but too large. A total beyond INT_MAX, such as 5
      // elements plus a count of INT_MAX, is still run because it must be refused.
      if (total > kMaxSize && total <= INT_MAX && index >= 0 && count > 0) {
        break;
      }
      // The last element is the one to alias here: an insertion before the end shifts it while it
      // is the source.
      const bool own = input.ConsumeBool() && model.Size() > 0;
      TYPE element =
          own ? model.items[model.Size() - 1] : ConsumeElement<TYPE>(input);
      outcome = fuzzing::Run([&] {
        if (own) {
          array.InsertAt(index, array.GetAt(array.GetSize() - 1), count);
        } else {
          array.InsertAt(index, element, count);
        }
      });
      expected = ModelInsert(model, index, element, count);
      break;
    }
    case 5: {
      const bool self = input.ConsumeBool();
      const bool null = !self && input.ConsumeIntegralInRange<int>(0, 7) == 0;
      const int index = ConsumeIndex(input, model.Size());
      // Inserting an array into itself reads from the copy made before the step, since model
      // changes underneath.
      const Model<TYPE> &source = self ? before : otherModel;
      const long long total =
          std::max<long long>(index, model.Size()) + source.Size();
      if (total > kMaxSize && total <= INT_MAX && index >= 0 &&
          source.Size() > 0) {
        break;
      }
      outcome = fuzzing::Run([&] {
        array.InsertAt(index, null ? nullptr : self ? &array : &other);
      });
      // A null source or negative index is refused even if the source is empty. Otherwise an empty
      // source changes nothing and adds no padding, however large the index.
      if (null || index < 0) {
        expected = false;
      } else if (source.Size() > 0) {
        // Makes room with copies of the first element, then overwrites them with the real ones.
        // Inserting [a b c] into itself at 1 gives [a a a a b c], then [a a b c b c].
        expected = ModelInsert(model, index, source.items[0], source.Size());
        if (expected) {
          std::copy(source.items.begin(), source.items.end(),
                    model.items.begin() + index);
        }
      }
      break;
    }
    case 6: {
      const int index = ConsumeIndex(input, model.Size());
      const int count = ConsumeCount(input);
      outcome = fuzzing::Run([&] { array.RemoveAt(index, count); });
      // Summed in 64 bits, so index 2 with count INT_MAX is refused and does not wrap. Removing
      // nothing at the very end is accepted.
      const long long upper = static_cast<long long>(index) + count;
      expected = index >= 0 && count >= 0 && upper <= model.Size();
      if (expected) {
        // The capacity stays as it is, even when the last element goes, unlike with SetSize(0).
        model.items.erase(model.items.begin() + index,
                          model.items.begin() + upper);
      }
      break;
    }
    case 7: {
      const bool self = input.ConsumeBool();
      if (!self && model.Size() + otherModel.Size() > kMaxSize) {
        break;
      }
      int result = -1;
      outcome =
          fuzzing::Run([&] { result = array.Append(self ? array : other); });
      // Appending an array to itself must be refused, so the size limit above applies only to the
      // other array.
      expected = !self;
      if (expected) {
        if (outcome == Outcome::kDone) {
          VP_FUZZ_CHECK(result == before.Size());
        }
        const int oldSize = model.Size();
        // Runs for an empty source too: if the target has no elements but still has capacity, this
        // drops its buffer.
        model.SetSize(oldSize + static_cast<long long>(otherModel.Size()), -1);
        std::copy(otherModel.items.begin(), otherModel.items.end(),
                  model.items.begin() + oldSize);
      }
      break;
    }
    case 8: {
      const bool self = input.ConsumeBool();
      outcome = fuzzing::Run([&] { array.Copy(self ? array : other); });
      if (!self) {
        // The capacity grows by the target's own rule and its increment is kept; neither is taken
        // from the source.
        model.SetSize(otherModel.Size(), -1);
        model.items = otherModel.items;
      }
      break;
    }
    case 9:
      outcome = fuzzing::Run([&] { array.FreeExtra(); });
      // An empty array ends with capacity 0, and so without a buffer.
      model.capacity = model.Size();
      break;
    case 10:
      outcome = fuzzing::Run([&] { array.RemoveAll(); });
      model.SetSize(0, -1);
      break;
    case 11: {
      const int index = ConsumeIndex(input, model.Size());
      const Array &constant = array;
      outcome = fuzzing::Run([&] {
        // For an index out of range this line has to raise the exception, so the model's at()
        // below is not reached.
        VP_FUZZ_CHECK(Same(array.GetAt(index), constant[index]));
        VP_FUZZ_CHECK(Same(array.ElementAt(index), model.items.at(index)));
        VP_FUZZ_CHECK(&array[index] == array.GetData() + index);
      });
      expected = index >= 0 && index < model.Size();
      break;
    }
    case 12: {
      // Change the other array, the source of Append, Copy and InsertAt.
      if (input.ConsumeBool() && otherModel.Size() < kMaxSize) {
        TYPE element = ConsumeElement<TYPE>(input);
        outcome = fuzzing::Run([&] { other.Add(element); });
        otherModel.SetSize(otherModel.Size() + 1LL, -1);
        otherModel.items.back() = element;
      } else {
        const int size = input.ConsumeIntegralInRange<int>(0, 40);
        outcome = fuzzing::Run([&] { other.SetSize(size, -1); });
        otherModel.SetSize(size, -1);
      }
      break;
    }
    default: {
      // Copy of the other array into it and back: a round trip of contents.
      Array scratch;
      // Only scratch is written, so neither model changes. Copy and FreeExtra may each meet the
      // failing allocation, and other must come through it untouched.
      outcome = fuzzing::Run([&] {
        scratch.Copy(other);
        scratch.FreeExtra();
      });
      if (outcome == Outcome::kDone) {
        VP_FUZZ_CHECK(scratch.GetSize() == otherModel.Size());
        for (int i = 0; i < scratch.GetSize(); ++i) {
          VP_FUZZ_CHECK(Same(scratch.GetAt(i), otherModel.items[i]));
        }
      }
      break;
    }
    }

    if (outcome == Outcome::kMemory) {
      // Only the seam may make an allocation fail here, and a failure changes
      // nothing.
      VP_FUZZ_CHECK(seam.Fired());
      model = before;
      otherModel = otherBefore;
    } else {
      // Together with the check above, this ties the two both ways: a failed allocation that the
      // array swallowed would be caught here.
      VP_FUZZ_CHECK(!seam.Fired());
      VP_FUZZ_CHECK(outcome ==
                    (expected ? Outcome::kDone : Outcome::kInvalidArgument));
      if (!expected) {
        model = before;
        otherModel = otherBefore;
      }
    }
    CheckEqual(array, model);
    // Checked after each step, not only when it was changed, because serving as a source must
    // leave it as it was.
    CheckEqual(other, otherModel);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  FuzzedDataProvider input(data, size);
  // A baseline, not zero, so blocks that were already alive before this run do not count.
  const long long liveBefore = volprofile::GetAllocationCounters().liveBlocks;
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
  case 0:
    RunSequence<int, int &>(input);
    break;
  case 1:
    RunSequence<CSession, CSession &>(input);
    break;
  case 2:
    RunSequence<CNode, CNode &>(input);
    break;
  default:
    RunSequence<CVolIndex, CVolIndex>(input);
    break;
  }
  // Every array of the run is gone: so must be every block.
  VP_FUZZ_CHECK(volprofile::GetAllocationCounters().liveBlocks == liveBefore);
  return 0;
}
