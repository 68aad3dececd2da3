// The failure paths of the array's out-of-line helpers that no array
// operation can reach with sizes that fit in memory: the checked byte move's
// refusals and error codes, and the growth policy's limit.
#include <volprofile/volprofile.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

enum class Raised { kNothing, kInvalidArgument, kMemory };

// Runs the operation and deletes whatever CException it throws, so callers only see the outcome.
// Every kind other than the memory exception is reported as kInvalidArgument.
template <class Operation> Raised RaisedBy(Operation operation) {
  try {
    operation();
    return Raised::kNothing;
  } catch (CException *e) {
    const bool memory = dynamic_cast<CMemoryException *>(e) != nullptr;
    e->Delete();
    return memory ? Raised::kMemory : Raised::kInvalidArgument;
  }
}

TEST(ArraySupportFailures, ByteCopyResultCodesMapToTheArraysOutcomes) {
  // Codes 0 and 80 count as success and 12 alone raises the memory exception. The others, 1 and
  // the negative code included, end as invalid arguments.
  const struct {
    int code;
    Raised raised;
  } codes[] = {{0, Raised::kNothing},          {80, Raised::kNothing},
               {12, Raised::kMemory},          {22, Raised::kInvalidArgument},
               {34, Raised::kInvalidArgument}, {1, Raised::kInvalidArgument},
               {-1, Raised::kInvalidArgument}};
  for (const auto &c : codes) {
    EXPECT_EQ(RaisedBy([&] { volprofile::RaiseForByteCopyResult(c.code); }),
              c.raised)
        << "code " << c.code;
  }
}

TEST(ArraySupportFailures, ACheckedMoveThatCannotBeMadeMovesNothing) {
  char source[8] = "abcdefg";
  char dest[8] = "0123456";
  const auto move = [&](void *to, std::size_t room, const void *from,
                        std::size_t bytes) {
    return RaisedBy(
        [&] { volprofile::CheckedByteMove(to, room, from, bytes); });
  };
  EXPECT_EQ(move(dest, 8, nullptr, 4), Raised::kInvalidArgument);
  EXPECT_EQ(move(nullptr, 8, source, 4), Raised::kInvalidArgument);
  // Four bytes do not fit in a room of three, and the move is refused as a whole, not cut short.
  // The check below shows that none of the three refusals wrote to `dest`.
  EXPECT_EQ(move(dest, 3, source, 4), Raised::kInvalidArgument);
  EXPECT_STREQ(dest, "0123456");
  // Nothing to move needs no buffer at all.
  EXPECT_EQ(move(nullptr, 0, nullptr, 0), Raised::kNothing);
  // Room equal to the byte count is enough. Four bytes are replaced and the rest, "456", stays.
  EXPECT_EQ(move(dest, 4, source, 4), Raised::kNothing);
  EXPECT_STREQ(dest, "abcd456");
}

TEST(ArraySupportFailures, GrowthNeverGoesBeyondTheLargestInt) {
  EXPECT_EQ(
      volprofile::NextArrayCapacity(INT_MAX - 2, INT_MAX - 2, INT_MAX - 1, 0),
      INT_MAX);
  // INT_MAX - 10 plus 100 does not fit in an int, so the result stops at INT_MAX instead of
  // wrapping to a negative capacity.
  EXPECT_EQ(volprofile::NextArrayCapacity(INT_MAX - 10, 5, INT_MAX - 9, 100),
            INT_MAX);
  // A negative count gives zero bytes; converted to an unsigned size, -4 * 32 would become an
  // enormous request.
  EXPECT_EQ(volprofile::ArraySlotBytes(-4, 32), 0u);
  EXPECT_EQ(volprofile::ArraySlotBytes(7, 0), 0u);
}

TEST(ArraySupportFailures, ANegativeFailurePointMeansTheNextRequest) {
  // The value -5 acts like 0: the next request fails, and the one after it succeeds because the
  // failure happens only once.
  volprofile::FailAllocationAfter(-5);
  // The allocation raises before RawFree is entered, so there is no block to release.
  EXPECT_EQ(RaisedBy([] { volprofile::RawFree(volprofile::RawAllocate(8)); }),
            Raised::kMemory);
  void *block = nullptr;
  EXPECT_EQ(RaisedBy([&] { block = volprofile::RawAllocate(8); }),
            Raised::kNothing);
  volprofile::RawFree(block);
  volprofile::ClearAllocationFailure();
}

} // namespace
