#ifndef VOLPROFILE_TESTS_SUPPORT_FAILURE_SWEEP_H
#define VOLPROFILE_TESTS_SUPPORT_FAILURE_SWEEP_H

#include "support/array_state.h"

#include <volprofile/volprofile.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace reliability {

// How the k-th allocation of an operation is made to fail: that one alone,
// or that one and every later one.
enum class FailureMode { kOnlyThatOne, kThatOneAndAllAfter };

inline const char *NameOf(FailureMode mode) {
  return mode == FailureMode::kOnlyThatOne ? "only the k-th"
                                           : "the k-th and all after";
}

// How an operation tells its caller that an allocation failed: by the memory
// exception, by returning 0, or not at all, because it recovers and ends as
// a run without the failure does.
enum class FailureReport { kMemoryException, kReturnsZero, kRecovers };

// One operation to drive through its allocation failures, on an Object that
// reports its arrays with State(). `make` builds a
// fresh object in the state that the operation starts from (the same state
// every time); `operation` runs it and returns its result (1 for operations
// without one). `failedState`, when given, turns the state before the call
// into the state that the operation documents for a failed allocation;
// without it the object must be exactly as it was.
template <class Object> struct SweepCase {
  using State = std::function<ObjectState(const ObjectState &)>;

  SweepCase(std::string sName, std::function<std::unique_ptr<Object>()> fMake,
            std::function<int(Object &)> fOperation,
            FailureReport eReport = FailureReport::kMemoryException,
            State fFailedState = nullptr)
      : name(std::move(sName)), make(std::move(fMake)),
        operation(std::move(fOperation)), report(eReport),
        failedState(std::move(fFailedState)) {}

  std::string name;
  std::function<std::unique_ptr<Object>()> make;
  std::function<int(Object &)> operation;
  FailureReport report;
  State failedState;
};

namespace detail {

enum class Outcome { kReturned, kMemoryException, kOtherException, kForeign };

template <class Object>
Outcome RunOnce(const SweepCase<Object> &sweep, Object &object, int &result) {
  try {
    result = sweep.operation(object);
    return Outcome::kReturned;
  } catch (CException *exception) {
    const bool memory = dynamic_cast<CMemoryException *>(exception) != nullptr;
    exception->Delete();
    return memory ? Outcome::kMemoryException : Outcome::kOtherException;
  } catch (...) {
    return Outcome::kForeign;
  }
}

} // namespace detail

// Runs the operation with its k-th allocation failing, for k = 0, 1, 2, ...
// until it completes without meeting the failure. After each failure the
// object must be in its state from before the call (or the documented one),
// the failure must have been reported as the case says, and destroying the
// object must leave no raw-storage block behind. The completed run must end
// as a run without any failure does. Returns the number of failure points
// reached (each a k at which the operation failed); reaching none is itself
// a failure of the sweep.
template <class Object>
int SweepAllocationFailures(const SweepCase<Object> &sweep, FailureMode mode) {
  constexpr long long kMaxFailurePoints = 100000;
  const std::string label = sweep.name + " (" + NameOf(mode) + ")";
  SCOPED_TRACE(label);

  const long long liveBefore = volprofile::GetAllocationCounters().liveBlocks;
  ObjectState expectedDone;
  int expectedResult = 0;
  {
    std::unique_ptr<Object> reference = sweep.make();
    EXPECT_EQ(detail::RunOnce(sweep, *reference, expectedResult),
              detail::Outcome::kReturned)
        << "the operation fails without any allocation failure";
    expectedDone = WithoutAddresses(reference->State());
  }
  EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, liveBefore)
      << "a run without failures leaves blocks behind";

  int failurePoints = 0;
  for (long long k = 0; k < kMaxFailurePoints; ++k) {
    SCOPED_TRACE("failing allocation k = " + std::to_string(k));
    std::unique_ptr<Object> object = sweep.make();
    const ObjectState before = object->State();
    const long long requestsBefore =
        volprofile::GetAllocationCounters().requests;

    volprofile::FailAllocationAfter(k,
                                    mode == FailureMode::kThatOneAndAllAfter);
    int result = 0;
    const detail::Outcome outcome = detail::RunOnce(sweep, *object, result);
    volprofile::ClearAllocationFailure();

    const long long requestsMade =
        volprofile::GetAllocationCounters().requests - requestsBefore;
    const bool failureMet = requestsMade > k;
    const ObjectState after = object->State();
    object.reset();
    EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, liveBefore)
        << "blocks left behind";

    if (!failureMet) {
      // The operation made fewer than k + 1 requests: it ran to completion.
      EXPECT_EQ(outcome, detail::Outcome::kReturned);
      EXPECT_EQ(result, expectedResult);
      EXPECT_EQ(WithoutAddresses(after), expectedDone);
      break;
    }
    ++failurePoints;
    if (sweep.report == FailureReport::kRecovers) {
      EXPECT_EQ(outcome, detail::Outcome::kReturned);
      EXPECT_EQ(result, expectedResult);
      EXPECT_EQ(WithoutAddresses(after), expectedDone)
          << "a recovered failure must end as a run without it";
      if (::testing::Test::HasFailure()) {
        break;
      }
      continue;
    }
    if (sweep.report == FailureReport::kMemoryException) {
      EXPECT_EQ(outcome, detail::Outcome::kMemoryException)
          << "a failed allocation must leave as the memory exception";
    } else {
      EXPECT_EQ(outcome, detail::Outcome::kReturned);
      EXPECT_EQ(result, 0) << "a failed allocation reported as success";
    }
    const ObjectState expected =
        sweep.failedState ? sweep.failedState(before) : before;
    EXPECT_EQ(after, expected) << "state after the failure";
    if (::testing::Test::HasFailure()) {
      break;
    }
  }
  std::printf("[ sweep    ] %-72s %d failure points\n", label.c_str(),
              failurePoints);
  std::fflush(stdout);
  EXPECT_GT(failurePoints, 0) << "the sweep reached no failure point";
  return failurePoints;
}

// Both modes, one after the other.
template <class Object> void SweepBothModes(const SweepCase<Object> &sweep) {
  SweepAllocationFailures(sweep, FailureMode::kOnlyThatOne);
  SweepAllocationFailures(sweep, FailureMode::kThatOneAndAllAfter);
}

} // namespace reliability

#endif // VOLPROFILE_TESTS_SUPPORT_FAILURE_SWEEP_H
