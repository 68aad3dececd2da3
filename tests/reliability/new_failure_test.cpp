// The library's strings and exception objects come from the C++ free store.
// Each operation below is driven through every failure of operator new: the
// failure must reach the caller as the memory exception (never as
// std::bad_alloc), change nothing that the caller can see and leave no block
// behind.
#include "support/array_state.h"
#include "support/failure_sweep.h"
#include "operator_new_seam.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>

namespace reliability {
namespace {

enum class Ending { kReturned, kMemoryException, kOtherException, kBadAlloc };

Ending RunGuarded(const std::function<void()> &operation) {
  try {
    operation();
    return Ending::kReturned;
  } catch (CException *exception) {
    const bool memory = dynamic_cast<CMemoryException *>(exception) != nullptr;
    exception->Delete();
    return memory ? Ending::kMemoryException : Ending::kOtherException;
  } catch (const std::bad_alloc &) {
    return Ending::kBadAlloc;
  }
}

// Runs `operation` with its k-th operator new request failing, k = 0, 1, ...
// until it completes, each time on what `prepare` has just set up; `observe`
// describes what the caller can see and must
// read the same after each failure as before it, and `expectedDone` after
// the completed run. Returns the failure points reached.
int SweepNewFailures(const std::string &name, FailureMode mode,
                     const std::function<void()> &prepare,
                     const std::function<void()> &operation,
                     const std::function<std::string()> &observe,
                     const std::string &expectedDone) {
  const std::string label = name + " (" + NameOf(mode) + ")";
  SCOPED_TRACE(label);
  int failurePoints = 0;
  for (long long k = 0; k < 10000; ++k) {
    prepare();
    const std::string before = observe();
    const NewCounters start = GetNewCounters();
    FailNewAfter(k, mode == FailureMode::kThatOneAndAllAfter);
    const Ending ending = RunGuarded(operation);
    ClearNewFailure();
    const NewCounters end = GetNewCounters();

    if (end.requests - start.requests <= k) {
      EXPECT_EQ(ending, Ending::kReturned) << "at k = " << k;
      EXPECT_EQ(observe(), expectedDone);
      break;
    }
    ++failurePoints;
    EXPECT_EQ(ending, Ending::kMemoryException)
        << "at k = " << k << ": a failed allocation must leave as the memory "
        << "exception";
    EXPECT_EQ(end.liveBlocks, start.liveBlocks)
        << "at k = " << k << ": blocks left behind";
    EXPECT_EQ(observe(), before) << "at k = " << k;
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

void SweepBothModes(const std::string &name,
                    const std::function<void()> &prepare,
                    const std::function<void()> &operation,
                    const std::function<std::string()> &observe,
                    const std::string &expectedDone) {
  SweepNewFailures(name, FailureMode::kOnlyThatOne, prepare, operation, observe,
                   expectedDone);
  SweepNewFailures(name, FailureMode::kThatOneAndAllAfter, prepare, operation,
                   observe, expectedDone);
}

void Nothing() {}

// Longer than any short-string buffer, so that copying it allocates.
const char kLongText[] =
    "a text long enough that no string keeps it inside the string object";

std::string Text(const CString &text) { return text.GetString(); }

std::string Describe(const ObjectState &state) {
  std::string text;
  for (const ArrayState &array : state) {
    text += array.name + ":" + std::to_string(array.size) + ":" +
            std::string(array.bytes.begin(), array.bytes.end()) + ";";
  }
  return text;
}

TEST(NewFailureSweep, AVolumeStringThatNeedsMemory) {
  ProbedSessionArray profile;
  ASSERT_EQ(profile.fnAddTick(7, 1e300), 1);
  char expected[400];
  std::snprintf(expected, sizeof expected, "%.0f", 1e300);
  // The result is copied out into a buffer that needs no allocation.
  static char got[400];
  SweepBothModes(
      "fnGetVolumeString of 1e300", Nothing,
      [&] {
        const CString text = profile.fnGetVolumeString(0);
        std::snprintf(got, sizeof got, "%s", text.GetString());
      },
      [&] { return Describe(profile.State()) + got; },
      Describe(profile.State()) + expected);
}

TEST(NewFailureSweep, StringOperationsKeepTheirContentOnFailure) {
  // A fresh short string for each run, so that every run must allocate.
  std::unique_ptr<CString> target;
  const auto fresh = [&] { target = std::make_unique<CString>("short"); };
  const auto content = [&] { return Text(*target); };
  const CString source(kLongText);
  SweepBothModes(
      "CString::Format of a long text", fresh,
      [&] { target->Format("%s %d", kLongText, 42); }, content,
      std::string(kLongText) + " 42");
  SweepBothModes(
      "CString assignment of a long text", fresh, [&] { *target = kLongText; },
      content, kLongText);
  SweepBothModes(
      "CString assignment of a long CString", fresh, [&] { *target = source; },
      content, kLongText);
  static char copied[200];
  SweepBothModes(
      "CString copy of a long CString", Nothing,
      [&] {
        const CString copy(source);
        std::snprintf(copied, sizeof copied, "%s", copy.GetString());
      },
      [&] { return std::string(copied); }, kLongText);
}

TEST(NewFailureSweep, RaisingAnExceptionThatCannotBeAllocated) {
  // The raised exception is the expected ending; when its own object cannot
  // be had, the memory exception takes its place.
  static int cause = 0;
  const auto nothing = [] { return std::string(); };
  SweepBothModes(
      "AfxThrowInvalidArgException", Nothing,
      [] {
        try {
          AfxThrowInvalidArgException();
        } catch (CInvalidArgException *e) {
          e->Delete();
        }
      },
      nothing, "");
  SweepBothModes(
      "AfxThrowArchiveException with a long archive name", Nothing,
      [] {
        try {
          AfxThrowArchiveException(CArchiveException::endOfFile, kLongText);
        } catch (CArchiveException *e) {
          cause = e->m_cause;
          e->Delete();
        }
      },
      [] { return std::to_string(cause); }, "3");
}

} // namespace
} // namespace reliability
