// The texts of Parquet values, which the CSV reader's one row rule reads.
#include "column_cursor.h"

#include <date/date.h>
#include <fmt/format.h>

#include <charconv>
#include <cstring>

namespace volprofile {
namespace cli {
namespace parquet {

namespace {

// 128 bits hold any decimal of up to 38 digits. __extension__ keeps pedantic builds from warning
// about the non-standard type.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Reads the 4 or 8 bytes one by one, so p need not be aligned.
std::int64_t LoadLe(const std::uint8_t *p, int nBytes) {
  std::uint64_t n = 0;
  for (int b = 0; b < nBytes; ++b) {
    n |= static_cast<std::uint64_t>(p[b]) << (8 * b);
  }
  // Eight bytes need no extension, and a shift by 64 would be undefined.
  if (nBytes < 8 && (p[nBytes - 1] & 0x80) != 0) {
    n |= ~std::uint64_t{0} << (8 * nBytes); // sign-extended
  }
  return static_cast<std::int64_t>(n);
}

void AppendUnsigned(UInt128 n, std::string &out) {
  // The largest 128-bit value has 39 digits. Digits are filled in from the back, and the do loop
  // writes "0" for zero.
  char digits[40];
  int i = 40;
  do {
    digits[--i] = static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
  } while (n != 0);
  out.append(digits + i, static_cast<std::size_t>(40 - i));
}

// An unscaled integer with nScale decimals: "-12.50" for -1250 and 2.
void AppendDecimal(Int128 nUnscaled, std::int32_t nScale, std::string &out) {
  const bool bNegative = nUnscaled < 0;
  // Negated as unsigned, because the lowest Int128 has no positive counterpart.
  const UInt128 nMagnitude =
      bNegative ? UInt128(0) - static_cast<UInt128>(nUnscaled)
                : static_cast<UInt128>(nUnscaled);
  std::string digits;
  AppendUnsigned(nMagnitude, digits);
  if (bNegative) {
    out += '-';
  }
  // A negative scale multiplies: 5 at scale -2 becomes "500".
  if (nScale <= 0) {
    out += digits;
    out.append(static_cast<std::size_t>(-nScale), '0');
    return;
  }
  const std::size_t nDecimals = static_cast<std::size_t>(nScale);
  // Pads so that a digit stands before the point: 5 at scale 3 becomes "0005", then "0.005".
  if (digits.size() <= nDecimals) {
    digits.insert(0, nDecimals + 1 - digits.size(), '0');
  }
  out.append(digits, 0, digits.size() - nDecimals);
  out += '.';
  out.append(digits, digits.size() - nDecimals, nDecimals);
}

// A big-endian two's-complement integer of nLength bytes; false when it
// does not fit 128 bits.
bool LoadBigEndian(const std::uint8_t *p, std::size_t nLength, Int128 &n) {
  // No bytes count as 0; this must come before p[0] is read.
  if (nLength == 0) {
    n = 0;
    return true;
  }
  const std::uint8_t nSign = (p[0] & 0x80) != 0 ? 0xff : 0x00;
  // Bytes that only repeat the sign may be dropped.
  while (nLength > 16 && p[0] == nSign && (p[1] & 0x80) == (nSign & 0x80)) {
    ++p;
    --nLength;
  }
  if (nLength > 16) {
    // A 17-byte value starting 00 80 ends here: dropping its 00 would make it negative, so the
    // loop above keeps it.
    return false;
  }
  // Starting from the sign's bits extends short values: the single byte 0xFE becomes -2, not 254.
  UInt128 u = nSign == 0xff ? ~UInt128(0) : UInt128(0);
  for (std::size_t i = 0; i < nLength; ++i) {
    u = (u << 8) | p[i];
  }
  n = static_cast<Int128>(u);
  return true;
}

// Zero-padded to exactly nDigits, at most 9: 5 with three digits is ".005".
void AppendFraction(std::int64_t nFraction, int nDigits, std::string &out) {
  out += '.';
  char digits[9];
  for (int i = nDigits - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + nFraction % 10);
    nFraction /= 10;
  }
  out.append(digits, static_cast<std::size_t>(nDigits));
}

// Rounds toward negative infinity where C++ division rounds toward zero, so times before the epoch
// fall on the day before: -1 over 1000 is -1, not 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Two digits of n (0 to 99).
void AppendTwo(std::int64_t n, std::string &out) {
  const char digits[2] = {static_cast<char>('0' + n / 10),
                          static_cast<char>('0' + n % 10)};
  out.append(digits, 2);
}

// nDays counts from 1970-01-01. The callers keep it within 106000 days, about 290 years, either
// way, so the narrowing to int loses nothing.
void AppendDate(std::int64_t nDays, std::string &out) {
  const date::year_month_day day{
      date::sys_days{date::days{static_cast<int>(nDays)}}};
  const int nYear = static_cast<int>(day.year());
  if (nYear < 0 || nYear > 9999) {
    fmt::format_to(std::back_inserter(out), "{:04}", nYear);
  } else {
    AppendTwo(nYear / 100, out);
    AppendTwo(nYear % 100, out);
  }
  out += '-';
  AppendTwo(static_cast<unsigned>(day.month()), out);
  out += '-';
  AppendTwo(static_cast<unsigned>(day.day()), out);
}

// nTicks since midnight, of nPerSecond to a second (10^nDigits).
void AppendTimeOfDay(std::int64_t nTicks, std::int64_t nPerSecond, int nDigits,
                     std::string &out) {
  // 3723004 ticks at 1000 a second are 3723 seconds and 4 ticks, "01:02:03.004". The ticks must
  // lie within one day, or the hours would not fit two digits.
  const std::int64_t nSeconds = nTicks / nPerSecond;
  AppendTwo(nSeconds / 3600, out);
  out += ':';
  AppendTwo(nSeconds / 60 % 60, out);
  out += ':';
  AppendTwo(nSeconds % 60, out);
  AppendFraction(nTicks % nPerSecond, nDigits, out);
}

// Splits the ticks into a floored day and the rest of that day. One millisecond before the epoch
// is day -1 with 86399999 ticks left, "1969-12-31T23:59:59.999". On false, nothing has been
// appended.
bool AppendTimestamp(std::int64_t nTicks, TimeUnit unit, bool bUtc,
                     std::string &out) {
  const std::int64_t nPerSecond = unit == TimeUnit::kMillis   ? 1000
                                  : unit == TimeUnit::kMicros ? 1000000
                                                              : 1000000000;
  const int nDigits = unit == TimeUnit::kMillis   ? 3
                      : unit == TimeUnit::kMicros ? 6
                                                  : 9;
  const std::int64_t nPerDay = nPerSecond * 86400;
  const std::int64_t nDays = FloorDiv(nTicks, nPerDay);
  // Years 1678 to 2261 are those the tool reads; outside them the date
  // library's day count would still hold, but the row is bad anyway.
  if (nDays < -106000 || nDays > 106000) {
    return false;
  }
  AppendDate(nDays, out);
  out += 'T';
  // The bound on nDays also keeps this product in 64 bits: in nanoseconds, 106000 days are about
  // 9.16e18, below the limit of about 9.22e18.
  AppendTimeOfDay(nTicks - nDays * nPerDay, nPerSecond, nDigits, out);
  if (bUtc) {
    out += 'Z';
  }
  return true;
}

// The shortest text that reads back as the same value of its own type. Hence a template: the float
// 0.1 gives "0.1", but widened to double it would give 0.10000000149011612.
template <typename Float>
void AppendShortest(Float value, std::string &out) {
  char text[64];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value);
  out.append(text, static_cast<std::size_t>(result.ptr - text));
}

} // namespace

// Appends to out without clearing it; on false, out is as it was. The physical type decides how p
// is read, and nLength counts for byte arrays alone: the other types read 1, 4, 8 or 12 bytes,
// which must be there.
bool AppendValueText(const ColumnSchema &column, const std::uint8_t *p,
                     std::size_t nLength, std::string &out) {
  switch (column.m_type) {
  case PhysicalType::kBoolean:
    // Takes a whole byte per value, any nonzero one being true.
    out += p[0] != 0 ? "true" : "false";
    return true;
  case PhysicalType::kInt32:
  case PhysicalType::kInt64: {
    const bool b64 = column.m_type == PhysicalType::kInt64;
    std::int64_t n = LoadLe(p, b64 ? 8 : 4);
    switch (column.m_kind) {
    case ValueKind::kDecimal:
      AppendDecimal(n, column.m_nScale, out);
      return true;
    case ValueKind::kDate:
      // The same years as a timestamp's; a day count beyond them (up to
      // 2^31 in a hostile file) would also overflow the calendar's sums.
      if (n < -106000 || n > 106000) {
        return false;
      }
      AppendDate(n, out);
      return true;
    case ValueKind::kTimestamp:
      return AppendTimestamp(n, column.m_timeUnit, column.m_bAdjustedToUtc,
                             out);
    case ValueKind::kTimeOfDay: {
      const std::int64_t nPerSecond =
          column.m_timeUnit == TimeUnit::kMillis   ? 1000
          : column.m_timeUnit == TimeUnit::kMicros ? 1000000
                                                   : 1000000000;
      // Midnight at the day's end, 24:00, is refused as well.
      if (n < 0 || n >= nPerSecond * 86400) {
        return false;
      }
      AppendTimeOfDay(n, nPerSecond,
                      column.m_timeUnit == TimeUnit::kMillis   ? 3
                      : column.m_timeUnit == TimeUnit::kMicros ? 6
                                                               : 9,
                      out);
      return true;
    }
    default:
      break;
    }
    // LoadLe has sign-extended n, so a 32-bit value is cut back first: four 0xff bytes load as -1
    // and print as 4294967295.
    if (column.m_bUnsigned) {
      AppendUnsigned(b64 ? static_cast<std::uint64_t>(n)
                         : static_cast<std::uint32_t>(n),
                     out);
    } else {
      char text[24];
      const std::to_chars_result result = std::to_chars(text, text + 24, n);
      out.append(text, static_cast<std::size_t>(result.ptr - text));
    }
    return true;
  }
  case PhysicalType::kInt96: {
    // Nanoseconds of the day, then the Julian day.
    const std::int64_t nNanos = LoadLe(p, 8);
    // The cast undoes LoadLe's sign extension, as the day number is unsigned.
    const std::int64_t nJulian = static_cast<std::uint32_t>(LoadLe(p + 8, 4));
    // Moves the day number to the epoch AppendDate counts from: 2440589 becomes day 1, 1970-01-02.
    const std::int64_t nDays = nJulian - 2440588;
    if (nNanos < 0 || nNanos >= std::int64_t{86400} * 1000000000 ||
        nDays < -106000 || nDays > 106000) {
      return false;
    }
    AppendDate(nDays, out);
    out += 'T';
    // No "Z" follows, whatever the column's m_bAdjustedToUtc says.
    AppendTimeOfDay(nNanos, 1000000000, 9, out);
    return true;
  }
  case PhysicalType::kFloat: {
    float value;
    // Copied rather than read through a cast pointer, since p may be unaligned.
    std::memcpy(&value, p, sizeof value);
    AppendShortest(value, out);
    return true;
  }
  case PhysicalType::kDouble: {
    double value;
    std::memcpy(&value, p, sizeof value);
    AppendShortest(value, out);
    return true;
  }
  case PhysicalType::kByteArray:
  case PhysicalType::kFixedLenByteArray:
    // Decimals in byte arrays are big-endian, unlike the integers above: 04 D2 at scale 2 is 1234,
    // "12.34".
    if (column.m_kind == ValueKind::kDecimal) {
      Int128 n;
      if (!LoadBigEndian(p, nLength, n)) {
        return false;
      }
      AppendDecimal(n, column.m_nScale, out);
      return true;
    }
    // nLength alone ends the text, so a zero byte inside it is kept.
    out.append(reinterpret_cast<const char *>(p), nLength);
    return true;
  }
  // Each case returns, so this is reached just for an m_type outside the enumerators.
  return false;
}

} // namespace parquet
} // namespace cli
} // namespace volprofile
