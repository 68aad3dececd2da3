// The sweep itself must catch the faults it exists for: each faulty
// operation below has to make it report the matching failure.
#include "support/elements.h"
#include "support/failure_sweep.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace reliability {
namespace {

struct Holder {
  CArray<int, int &> array;
  ObjectState State() const { return {StateOf("array", array)}; }
};

std::unique_ptr<Holder> FullHolder() {
  auto holder = std::make_unique<Holder>();
  Fill(holder->array, 4);
  return holder;
}

void Grow(Holder &holder) { holder.array.SetSize(20, -1); }

// The messages of the failures that `run` reports, intercepted so that they do
// not fail this test.
std::string FailuresOf(const std::function<void()> &run) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::
            INTERCEPT_ONLY_CURRENT_THREAD,
        &results);
    run();
  }
  std::string messages;
  for (int i = 0; i < results.size(); ++i) {
    messages += results.GetTestPartResult(i).message();
    messages += "\n";
  }
  return messages;
}

std::string SweepFailures(FailureReport report,
                          std::function<int(Holder &)> operation) {
  const SweepCase<Holder> sweep{"faulty", FullHolder, std::move(operation),
                                report, nullptr};
  return FailuresOf(
      [&] { SweepAllocationFailures(sweep, FailureMode::kOnlyThatOne); });
}

TEST(SweepHarness, ReportsEachKindOfFault) {
  const auto exception = FailureReport::kMemoryException;
  // The blocks that the leaking operation leaves behind, freed at the end.
  std::vector<void *> leftBehind;
  struct Fault {
    const char *what;
    FailureReport report;
    std::function<int(Holder &)> operation;
    const char *message;
  };
  const Fault faults[] = {
      {"a change made before the failing allocation", exception,
       [](Holder &h) {
         int changed = -7;
         h.array.SetAt(0, changed);
         Grow(h);
         return 1;
       },
       "state after the failure"},
      {"a block left behind", exception,
       [&leftBehind](Holder &h) {
         leftBehind.push_back(volprofile::RawAllocate(16));
         Grow(h);
         volprofile::RawFree(leftBehind.back());
         leftBehind.pop_back();
         return 1;
       },
       "blocks left behind"},
      {"the failure raised as std::bad_alloc", exception,
       [](Holder &h) {
         try {
           Grow(h);
         } catch (CException *e) {
           e->Delete();
           throw std::bad_alloc();
         }
         return 1;
       },
       "must leave as the memory exception"},
      {"the failure reported as success", FailureReport::kReturnsZero,
       [](Holder &h) {
         try {
           Grow(h);
         } catch (CException *e) {
           e->Delete();
         }
         return 1;
       },
       "reported as success"},
      {"no allocation at all", exception,
       [](Holder &h) { return h.array.GetSize(); }, "reached no failure point"},
  };
  for (const Fault &fault : faults) {
    SCOPED_TRACE(fault.what);
    EXPECT_NE(SweepFailures(fault.report, fault.operation).find(fault.message),
              std::string::npos);
  }
  EXPECT_FALSE(leftBehind.empty());
  for (void *block : leftBehind) {
    volprofile::RawFree(block);
  }
}

TEST(SweepHarness, ASoundOperationPassesAndCountsItsFailurePoints) {
  // Append to a full array grows once; InsertAt of the array itself first
  // copies it, then grows: one and two failure points.
  const SweepCase<Holder> append{"Append", FullHolder, [](Holder &h) {
                                   CArray<int, int &> other;
                                   Fill(other, 3);
                                   h.array.Append(other);
                                   return 1;
                                 }};
  const SweepCase<Holder> selfInsert{"InsertAt itself", FullHolder,
                                     [](Holder &h) {
                                       h.array.InsertAt(1, &h.array);
                                       return 1;
                                     }};
  EXPECT_EQ(SweepAllocationFailures(selfInsert, FailureMode::kOnlyThatOne), 2);
  EXPECT_EQ(
      SweepAllocationFailures(selfInsert, FailureMode::kThatOneAndAllAfter), 2);
  // The source of Append is made inside the operation: its allocation is the
  // first failure point.
  EXPECT_EQ(SweepAllocationFailures(append, FailureMode::kOnlyThatOne), 2);
}

} // namespace
} // namespace reliability
