// The volume of each price in each step of a session's developing levels.
#include "developing_steps.h"

#include <utility>

namespace volprofile {
namespace cli {

void DevelopingSteps::Merge(const DevelopingSteps &later) {
  for (const auto &[nEnd, prices] : later.m_steps) {
    Prices &ours = m_steps[nEnd];
    for (const auto &[nPrice, dVolume] : prices) {
      ours[nPrice] += dVolume;
    }
  }
  m_pLast = nullptr;
}

void DevelopingSteps::Scale(std::int64_t nFactor) {
  if (nFactor == 1) {
    return;
  }
  for (auto &[nEnd, prices] : m_steps) {
    Prices scaled;
    for (const auto &[nPrice, dVolume] : prices) {
      scaled.emplace_hint(scaled.end(), static_cast<int>(nPrice * nFactor),
                          dVolume);
    }
    prices = std::move(scaled);
  }
  m_pLast = nullptr;
}

void DevelopingSteps::Clear() {
  m_steps.clear();
  m_pLast = nullptr;
}

} // namespace cli
} // namespace volprofile
