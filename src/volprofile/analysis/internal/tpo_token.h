#ifndef VOLPROFILE_ANALYSIS_INTERNAL_TPO_TOKEN_H
#define VOLPROFILE_ANALYSIS_INTERNAL_TPO_TOKEN_H

#include <volprofile/analysis/tpo_letters.h>

#include <string>

namespace volprofile {
namespace internal {

// Appends the token of period nPeriod (not negative) to text: its letter of
// the round, and from the second round on the round's number (TpoLetter).
inline void AppendTpoLetter(std::string &text, int nPeriod) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  static_assert(sizeof(kLetters) - 1 == kTpoLettersPerRound,
                "one letter per period of a round");
  text += kLetters[nPeriod % kTpoLettersPerRound];
  const int nRound = nPeriod / kTpoLettersPerRound + 1;
  if (nRound > 1) {
    text += std::to_string(nRound);
  }
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_INTERNAL_TPO_TOKEN_H
