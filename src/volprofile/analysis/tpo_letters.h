#ifndef VOLPROFILE_ANALYSIS_TPO_LETTERS_H
#define VOLPROFILE_ANALYSIS_TPO_LETTERS_H

#include <volprofile/export.h>

#include <string>

namespace volprofile {

// The number of letters of one round: A to Z, then a to z.
inline constexpr int kTpoLettersPerRound = 52;

// The letter of a session's period nPeriod (0 for the period that starts at
// the session's start, 1 for the next, ...): the period's token in a row of a
// time-price-opportunity (TPO) profile.
//
// Periods 0 to 51 are the letters A to Z and a to z. Later periods take the
// letters again, in rounds of 52, with the round's number behind the letter:
// period 52 is "A2", period 103 is "z2", period 104 is "A3". So a session of
// 30-minute periods (48 a day) keeps its single letters, while a token always
// says which period it is: A2 lies exactly 52 periods after A, on the same
// place of the clock's cycle of letters. Repeating bare letters would let two
// periods share a token, and two-letter tokens (AA, AB, ...) would make a
// row's letters ambiguous ("AAB" is A AB or AA B). A token is one letter and
// the digits after it, and a digit never starts one, so the letters of a row
// written one after another (TpoRowLetters) still split into tokens: a new
// token starts at every letter.
//
// Raises the invalid-argument exception (CInvalidArgException*) when nPeriod
// is negative, and the memory exception (CMemoryException*) when the text
// cannot be had.
VOLPROFILE_EXPORT std::string TpoLetter(int nPeriod);

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_TPO_LETTERS_H
