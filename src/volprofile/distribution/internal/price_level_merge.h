#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_LEVEL_MERGE_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_LEVEL_MERGE_H

#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// The merged volume: from + into. Every merge by price adds through this one
// function, so that all of them give the same sum also where the order of the
// operands shows: when both are NaN, the processor returns the first one's
// payload and sign. A compiler may commute a plain addition differently at
// each place it is inlined (and did, between the price tree and the direct
// merge at -O2), so on x86-64 the addition is spelled out with `from` first.
inline double MergedVolume(double dFrom, double dInto) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __asm__("addsd %1, %0" : "+x"(dFrom) : "x"(dInto));
  return dFrom;
#else
  return dFrom + dInto;
#endif
}

// Merges level `from` into level `into` of the same price: `into` takes the
// higher high, the lower low and the volume from + into (in that operand
// order, so that every build of the price tree adds alike). `from` and the
// price of `into` stay as they are.
inline void MergeLevelInto(CSession &into, const CSession &from) {
  if (from.m_nHigh > into.m_nHigh) {
    into.m_nHigh = from.m_nHigh;
  }
  if (from.m_nLow < into.m_nLow) {
    into.m_nLow = from.m_nLow;
  }
  into.m_dVolume = MergedVolume(from.m_dVolume, into.m_dVolume);
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_LEVEL_MERGE_H
