#ifndef VOLPROFILE_FUZZ_FUZZ_SUPPORT_H
#define VOLPROFILE_FUZZ_FUZZ_SUPPORT_H

#include <volprofile/volprofile.h>
#include <volprofile/testing/allocation_seam.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// Stops the run with a message when a property of the library does not hold;
// the fuzzer then keeps the input that showed it.
#define VP_FUZZ_CHECK(...)                                                     \
  do {                                                                         \
    if (!(__VA_ARGS__)) {                                                      \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,    \
                   #__VA_ARGS__);                                              \
      std::abort();                                                            \
    }                                                                          \
  } while (false)

namespace fuzzing {

// How one call of a library operation ended.
enum class Outcome { kDone, kInvalidArgument, kMemory, kArchive, kOther };

template <class Operation> Outcome Run(Operation operation) {
  try {
    operation();
    return Outcome::kDone;
  } catch (CException *exception) {
    Outcome outcome = Outcome::kOther;
    if (dynamic_cast<CInvalidArgException *>(exception) != nullptr) {
      outcome = Outcome::kInvalidArgument;
    } else if (dynamic_cast<CMemoryException *>(exception) != nullptr) {
      outcome = Outcome::kMemory;
    } else if (dynamic_cast<CArchiveException *>(exception) != nullptr) {
      outcome = Outcome::kArchive;
    }
    exception->Delete();
    return outcome;
  }
}

// The bits of a double, so that NaNs and signed zeros compare exactly.
inline std::uint64_t BitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A volume from a table of awkward values, or any bit pattern.
inline double ConsumeVolume(FuzzedDataProvider &input) {
  static const double kVolumes[] = {
      0.0,
      -0.0,
      1.0,
      2.5,
      -1.0,
      0.1,
      1e300,
      -1e300,
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
      5e9,
  };
  const unsigned pick = input.ConsumeIntegralInRange<unsigned>(0, 15);
  if (pick < sizeof kVolumes / sizeof kVolumes[0]) {
    return kVolumes[pick];
  }
  if (pick == 15) {
    return input.ConsumeFloatingPoint<double>();
  }
  return static_cast<double>(input.ConsumeIntegralInRange<int>(0, 20));
}

// A price near a few others, so that prices repeat, or any 32-bit value.
inline int ConsumePrice(FuzzedDataProvider &input) {
  if (input.ConsumeBool()) {
    return input.ConsumeIntegralInRange<int>(-4, 12);
  }
  return input.ConsumeIntegral<int>();
}

// Arms the raw storage's failure seam for the next operation when the input
// asks for it; disarms it when the scope ends.
class FailureSeam {
public:
  explicit FailureSeam(FuzzedDataProvider &input) {
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
      m_bArmed = true;
      m_nAt = input.ConsumeIntegralInRange<int>(0, 3);
      volprofile::FailAllocationAfter(m_nAt, input.ConsumeBool());
      m_nRequestsBefore = volprofile::GetAllocationCounters().requests;
    }
  }
  FailureSeam(const FailureSeam &) = delete;
  FailureSeam &operator=(const FailureSeam &) = delete;
  ~FailureSeam() { volprofile::ClearAllocationFailure(); }

  // True when the seam made a request of the operation fail.
  bool Fired() const {
    if (m_bDisarmed) {
      return m_bFiredBeforeDisarm;
    }
    return m_bArmed &&
           volprofile::GetAllocationCounters().requests - m_nRequestsBefore >
               m_nAt;
  }

  // Ends the failure early, so that checks after the operation may allocate;
  // Fired() then tells what happened up to here.
  void Disarm() {
    m_bFiredBeforeDisarm = Fired();
    m_bDisarmed = true;
    volprofile::ClearAllocationFailure();
  }

private:
  bool m_bDisarmed = false;
  bool m_bFiredBeforeDisarm = false;
  bool m_bArmed = false;
  long long m_nAt = 0;
  long long m_nRequestsBefore = 0;
};

} // namespace fuzzing

#endif // VOLPROFILE_FUZZ_FUZZ_SUPPORT_H
