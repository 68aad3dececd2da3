// Rows of one byte range into one accumulator: a fast path for plain tick
// rows, ProfileBuilder's row code for the others.
#include "fast_rows.h"

#include "csv_fields.h"
#include "decimal.h"
#include "failure.h"
#include "host_profile.h"
#include "volume.h"
#include "volume_decimals.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace volprofile {
namespace cli {

namespace {

constexpr std::size_t kKeptErrors = 10;
constexpr int kMostDigits = 18;
constexpr std::int64_t kPowersOfTen[] = {
    1,
    10,
    100,
    1000,
    10000,
    100000,
    1000000,
    10000000,
    100000000,
    1000000000,
    10000000000,
    100000000000,
    1000000000000,
    10000000000000,
    100000000000000,
    1000000000000000,
    10000000000000000,
    100000000000000000,
    1000000000000000000};

// Plain decimal text, [-]digits[.digits] with at most 18 digits, from p to
// the first byte that is not part of it; p is left there. The value is
// mantissa * 10^-decimals with the fewest decimals.
inline bool ReadNumber(const char *&p, const char *end, bool bSigned,
                       std::int64_t &nMantissa, int &nDecimals,
                       int &nTextDecimals) {
  bool bNegative = false;
  if (bSigned && p < end && *p == '-') {
    bNegative = true;
    ++p;
  }
  // Unsigned, so that too many digits wrap harmlessly before they are
  // refused.
  std::uint64_t m = 0;
  const char *pDigits = p;
  while (p < end && static_cast<unsigned>(*p - '0') < 10) {
    m = m * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  if (p == pDigits) {
    return false;
  }
  int nDigits = static_cast<int>(p - pDigits);
  int nScale = 0;
  nTextDecimals = 0;
  if (p < end && *p == '.') {
    const char *pFraction = ++p;
    // The value up to the last digit that is not 0: trailing zeros do not
    // change it.
    std::uint64_t nSignificant = m;
    while (p < end && static_cast<unsigned>(*p - '0') < 10) {
      m = m * 10 + static_cast<unsigned>(*p - '0');
      ++p;
      if (p[-1] != '0') {
        nSignificant = m;
        nScale = static_cast<int>(p - pFraction);
      }
    }
    if (p == pFraction) {
      return false;
    }
    nTextDecimals = static_cast<int>(p - pFraction);
    nDigits += nTextDecimals;
    m = nSignificant;
  }
  if (nDigits > kMostDigits) {
    return false;
  }
  nMantissa = bNegative ? -static_cast<std::int64_t>(m)
                        : static_cast<std::int64_t>(m);
  nDecimals = nScale;
  return true;
}

// mantissa * 10^nUp as a 32-bit tick count; false when it does not fit.
bool ScaledTicks(std::int64_t nMantissa, int nUp, std::int32_t &nTicks) {
  if (nMantissa < INT32_MIN || nMantissa > INT32_MAX || nUp < 0) {
    return false;
  }
  if (nMantissa == 0) {
    nTicks = 0;
    return true;
  }
  if (nUp > 9) {
    return false;
  }
  const std::int64_t n = nMantissa * kPowersOfTen[nUp];
  if (n < INT32_MIN || n > INT32_MAX) {
    return false;
  }
  nTicks = static_cast<std::int32_t>(n);
  return true;
}

} // namespace

bool ReadPlainDecimal(const char *&p, const char *end, char cDelimiter,
                      bool bSigned, std::int64_t &nMantissa, int &nDecimals) {
  int nTextDecimals = 0;
  return ReadNumber(p, end, bSigned, nMantissa, nDecimals, nTextDecimals) &&
         (p == end || *p == cDelimiter);
}

RangeParser::RangeParser(const BuildOptions &options, const ColumnMap &columns,
                         char cDelimiter, char cLineEnd)
    : m_options(options), m_columns(columns), m_cDelimiter(cDelimiter),
      m_cLineEnd(cLineEnd),
      m_bFastTicks(!columns.IsBars() &&
                   std::strchr("0123456789.-+\" \t\r", cDelimiter) == nullptr) {
}

// The state of one range's parse.
class RangeParser::Run {
public:
  Run(const RangeParser &parser, RangeResult &result,
      const PricesBefore *pBefore = nullptr)
      : m_parser(parser), m_options(parser.m_options),
        m_columns(parser.m_columns), m_result(result), m_pBefore(pBefore) {}

  void Parse(std::string_view bytes) {
    // Volumes go into a scaled accumulator until one is not plain decimal
    // text that fits; then the range starts again, plain.
    m_bScaled = !m_options.m_bSpread;
    while (!ParseAs(bytes)) {
      m_bScaled = false;
    }
  }

private:
  enum class Outcome {
    kTaken,    // the row is in the levels
    kFallback, // the fast path does not take it
    kBad,      // a bad row, in m_error
    kTrouble,  // unit trouble, in m_result.m_trouble
    kPlain     // its volume needs the plain accumulator
  };

  // One pass over the range; false when it must be read again plain.
  bool ParseAs(std::string_view bytes) {
    RangeResult &r = m_result;
    r.m_levels = m_bScaled ? std::make_unique<CLevelAccumulator>(0)
                           : std::make_unique<CLevelAccumulator>();
    r.m_nPriceScale = 0;
    r.m_nLines = 0;
    r.m_nRows = 0;
    r.m_nSkipped = 0;
    r.m_errors.clear();
    r.m_bUnitTrouble = false;
    r.m_bExactVolumes = m_bScaled;
    r.m_nVolumeUnits = 0;
    r.m_nVolumeDecimals = 0;
    r.m_dVolume = 0;
    r.m_nVolumeTextDecimals = 0;
    m_nVolumeDecimals = 0;
    m_sink = std::make_unique<CHostProfile>();
    m_builder = std::make_unique<ProfileBuilder>(m_options, *m_sink);
    m_nKept = 0;
    if (m_pBefore != nullptr && !m_options.m_tickSize &&
        (m_pBefore->m_bAny || m_pBefore->m_nScale > 0)) {
      // The builder starts where the plain reader is: at the step of the
      // prices before, holding their lowest and highest, so that its unit
      // checks are the plain reader's.
      CHostProfile extremes;
      if (m_pBefore->m_bAny) {
        extremes.AddTick(m_pBefore->m_nLowest, 0.0);
        extremes.AddTick(m_pBefore->m_nHighest, 0.0);
      }
      if (!m_builder->AddReadLevels(extremes.Levels(),
                                    PowerOfTenUnit(m_pBefore->m_nScale), 0, 0,
                                    0, {})) {
        throw Failure(kExitInternal, "the prices read so far do not fit");
      }
      m_nKept = m_sink->Levels().GetSize();
    }

    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    const bool bFast = m_parser.m_bFastTicks && m_pBefore == nullptr;
    const char cLineEnd = m_parser.m_cLineEnd;
    const auto nMaxLength = static_cast<std::size_t>(m_options.m_nMaxLineLength);
    while (p < end) {
      const std::int64_t nLine = r.m_nLines++;
      Outcome outcome = Outcome::kFallback;
      if (bFast) {
        const char *next = nullptr;
        outcome = FastTick(p, end, next);
        if (outcome == Outcome::kTaken) {
          ++r.m_nRows;
          p = next;
          continue;
        }
      }
      const char *eol = static_cast<const char *>(
          std::memchr(p, cLineEnd, static_cast<std::size_t>(end - p)));
      const char *next = eol ? eol + 1 : end;
      if (!eol) {
        eol = end;
      }
      if (eol > p && eol[-1] == '\r') {
        --eol;
      }
      const std::string_view line(p, static_cast<std::size_t>(eol - p));
      p = next;
      if (line.size() > nMaxLength) {
        // As the plain reader: the input ends here, skipped or not.
        r.m_errors.push_back(RangeRowError{
            nLine, 0,
            fmt::format("line longer than {} bytes; raise the limit with "
                        "--max-line-length",
                        m_options.m_nMaxLineLength),
            true});
        return true;
      }
      if (outcome == Outcome::kFallback) {
        if (IsBlank(line)) {
          continue;
        }
        outcome = SlowRow(line);
      }
      switch (outcome) {
      case Outcome::kTaken:
        ++r.m_nRows;
        continue;
      case Outcome::kPlain:
        return false;
      case Outcome::kTrouble:
        r.m_bUnitTrouble = true;
        r.m_trouble.m_nLine = nLine;
        return true;
      case Outcome::kBad:
        m_error.m_nLine = nLine;
        if (!m_options.m_bSkipBad) {
          r.m_errors.push_back(std::move(m_error));
          return true;
        }
        ++r.m_nSkipped;
        if (r.m_errors.size() < kKeptErrors) {
          r.m_errors.push_back(std::move(m_error));
        }
        continue;
      case Outcome::kFallback:
        break;
      }
    }
    return true;
  }

  // Makes the range's prices ticks of 10^-nScale or finer.
  bool RaisePriceScale(int nScale) {
    RangeResult &r = m_result;
    if (m_options.m_tickSize || nScale <= r.m_nPriceScale) {
      return true;
    }
    const int nUp = nScale - r.m_nPriceScale;
    if (r.m_levels->fnGetSize() > 0 &&
        (nUp > 9 ||
         r.m_levels->fnRescale(static_cast<int>(kPowersOfTen[nUp]),
                               r.m_levels->fnGetVolumeDecimals()) == 0)) {
      return false;
    }
    r.m_nPriceScale = nScale;
    return true;
  }

  // units * 10^-nDecimals as units of the accumulator; false when it needs
  // the plain accumulator.
  bool ToUnits(std::int64_t nUnits, int nDecimals, std::int64_t &nOut) {
    if (nDecimals == m_nVolumeDecimals) {
      nOut = nUnits;
      return true;
    }
    if (nDecimals > m_nVolumeDecimals) {
      // The sum of the volumes moves to the finer units too: at most 2^31
      // rows of at most 2^63 units, times at most 10^18, fits 128 bits only
      // while it is under 2^127 / 10^18.
      const VolumeUnits nFactor = kPowersOfTen[nDecimals - m_nVolumeDecimals];
      const VolumeUnits nMost =
          kMostVolumeUnits / nFactor;
      if (m_result.m_nVolumeUnits > nMost ||
          m_result.m_levels->fnRescale(1, nDecimals) == 0) {
        return false;
      }
      m_result.m_nVolumeUnits *= nFactor;
      m_nVolumeDecimals = nDecimals;
      m_result.m_nVolumeDecimals = nDecimals;
    }
    const std::int64_t nFactor = kPowersOfTen[m_nVolumeDecimals - nDecimals];
    if (nUnits > INT64_MAX / nFactor) {
      return false;
    }
    nOut = nUnits * nFactor;
    return true;
  }

  Outcome AddTick(std::int32_t nPrice, std::int64_t nUnits, int nDecimals,
                  const char *pVolume, const char *pVolumeEnd) {
    CLevelAccumulator &levels = *m_result.m_levels;
    int nAdded = 0;
    if (m_bScaled) {
      std::int64_t n = 0;
      if (!ToUnits(nUnits, nDecimals, n)) {
        return Outcome::kPlain;
      }
      nAdded = levels.fnAddScaledTick(nPrice, n);
      m_result.m_nVolumeUnits += n;
    } else {
      // The plain path's double: whole numbers convert exactly (or, beyond
      // 2^53, correctly rounded, as from_chars rounds them).
      double dVolume = static_cast<double>(nUnits);
      if (nDecimals > 0) {
        std::from_chars(pVolume, pVolumeEnd, dVolume);
      }
      nAdded = levels.fnAddTick(nPrice, dVolume);
      m_result.m_dVolume += dVolume;
    }
    if (nAdded == 0) {
      throw Failure(kExitInternal, "out of memory while adding a tick");
    }
    return Outcome::kTaken;
  }

  // A tick row of plain fields at pLine, or kFallback. Taken, pNext is the
  // start of the next line.
  Outcome FastTick(const char *pLine, const char *end, const char *&pNext) {
    const char cDelimiter = m_parser.m_cDelimiter;
    const char cLineEnd = m_parser.m_cLineEnd;
    const int nPriceField = m_columns.m_nPrice;
    const int nVolumeField = m_columns.m_nVolume;
    const int nLast = std::max(nPriceField, nVolumeField);
    const char *p = pLine;
    std::int64_t nMantissa = 0;
    int nScale = 0;
    std::int64_t nUnits = 0;
    int nDecimals = 0;
    const char *pVolume = nullptr;
    const char *pVolumeEnd = nullptr;
    int nPriceText = 0;
    int nVolumeText = 0;
    for (int nField = 0;; ++nField) {
      if (nField == nPriceField) {
        if (!ReadNumber(p, end, true, nMantissa, nScale, nPriceText)) {
          return Outcome::kFallback;
        }
      } else if (nField == nVolumeField) {
        pVolume = p;
        if (!ReadNumber(p, end, false, nUnits, nDecimals, nVolumeText)) {
          return Outcome::kFallback;
        }
        pVolumeEnd = p;
      } else {
        for (; p < end && *p != cDelimiter; ++p) {
          if (*p == '"' || *p == cLineEnd) {
            return Outcome::kFallback;
          }
        }
      }
      if (nField == nLast) {
        break;
      }
      if (p == end || *p != cDelimiter) {
        return Outcome::kFallback; // too few fields, or text after a number
      }
      ++p;
    }
    // The line ends here, or holds more fields without quotes.
    if (p == end) {
      pNext = end;
    } else if (*p == cLineEnd) {
      pNext = p + 1;
    } else if (*p == '\r' && (p + 1 == end || p[1] == '\n')) {
      pNext = p + 1 == end ? end : p + 2;
    } else if (*p == cDelimiter) {
      const char *eol = static_cast<const char *>(
          std::memchr(p, cLineEnd, static_cast<std::size_t>(end - p)));
      const char *pStop = eol ? eol : end;
      if (std::memchr(p, '"', static_cast<std::size_t>(pStop - p))) {
        return Outcome::kFallback;
      }
      pNext = eol ? eol + 1 : end;
    } else {
      return Outcome::kFallback;
    }
    // A line that may be longer than allowed goes the plain way, which
    // measures it exactly.
    if (static_cast<std::size_t>(pNext - pLine) >
        static_cast<std::size_t>(m_options.m_nMaxLineLength)) {
      return Outcome::kFallback;
    }

    std::int32_t nTicks = 0;
    if (const auto &tick = m_options.m_tickSize) {
      // price / tick = mantissa * 10^(tick scale - scale) / tick mantissa,
      // when that is whole; anything else (off the grid, out of range) the
      // plain path reports or rounds.
      const int nUp = tick->m_nScale - nScale;
      if (nUp < 0 || nUp > kMostDigits) {
        return Outcome::kFallback;
      }
      const std::int64_t nFactor = kPowersOfTen[nUp];
      if (nMantissa > INT64_MAX / nFactor || nMantissa < -(INT64_MAX / nFactor)) {
        return Outcome::kFallback;
      }
      const std::int64_t n = nMantissa * nFactor;
      if (n % tick->m_nMantissa != 0 ||
          !ScaledTicks(n / tick->m_nMantissa, 0, nTicks)) {
        return Outcome::kFallback;
      }
    } else if ((nScale > m_result.m_nPriceScale && !RaisePriceScale(nScale)) ||
               !ScaledTicks(nMantissa, m_result.m_nPriceScale - nScale, nTicks)) {
      const char *eol = static_cast<const char *>(
          std::memchr(pLine, '\n', static_cast<std::size_t>(end - pLine)));
      std::string_view line(pLine, static_cast<std::size_t>((eol ? eol : end) - pLine));
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      m_result.m_trouble.m_nColumn =
          static_cast<int>(FieldStart(line, nPriceField) - line.data()) + 1;
      m_result.m_trouble.m_message = fmt::format(
          "price \"{}\" takes the prices out of range: more than 2^31 ticks "
          "of {}; give --tick-size",
          FieldText(line, nPriceField),
          FormatDecimal(PowerOfTenUnit(std::max(nScale, m_result.m_nPriceScale))));
      return Outcome::kTrouble;
    }
    const Outcome outcome =
        AddTick(nTicks, nUnits, nDecimals, pVolume, pVolumeEnd);
    if (outcome == Outcome::kTaken) {
      m_result.m_nVolumeTextDecimals = std::max(
          m_result.m_nVolumeTextDecimals, std::min(nVolumeText, kMaxVolumeDecimals));
    }
    return outcome;
  }

  const char *FieldStart(std::string_view line, int nField) const {
    const char *p = line.data();
    const char *end = p + line.size();
    for (int k = 0; k < nField && p < end; ++k) {
      p = static_cast<const char *>(
          std::memchr(p, m_parser.m_cDelimiter, static_cast<std::size_t>(end - p)));
      p = p ? p + 1 : end;
    }
    return p;
  }

  std::string_view FieldText(std::string_view line, int nField) const {
    const char *p = FieldStart(line, nField);
    const char *end = line.data() + line.size();
    const char *q = p;
    while (q < end && *q != m_parser.m_cDelimiter) {
      ++q;
    }
    return std::string_view(p, static_cast<std::size_t>(q - p));
  }

  // The price fields of a row: whether they all read as decimals and each
  // fits 32-bit ticks of 10^-nScale (or its own finer step).
  bool PricesRead(std::int64_t &nMostScale) {
    nMostScale = 0;
    for (int nField : {m_columns.m_nPrice, m_columns.m_nHigh, m_columns.m_nLow}) {
      if (nField < 0) {
        continue;
      }
      Decimal value;
      if (!ParseDecimal(m_fields[static_cast<std::size_t>(nField)].m_text, value)) {
        return false;
      }
      nMostScale = std::max<std::int64_t>(nMostScale, value.m_nScale);
    }
    return true;
  }

  bool PricesFit(int nScale, const Field *&pBad) {
    for (int nField : {m_columns.m_nPrice, m_columns.m_nHigh, m_columns.m_nLow}) {
      if (nField < 0) {
        continue;
      }
      const Field &field = m_fields[static_cast<std::size_t>(nField)];
      Decimal value;
      ParseDecimal(field.m_text, value);
      std::int32_t nTicks = 0;
      if (!ScaledTicks(value.m_nMantissa, std::max(nScale, value.m_nScale) - value.m_nScale,
                       nTicks)) {
        pBad = &field;
        return false;
      }
    }
    return true;
  }

  Outcome Trouble(const Field &field, int nScale) {
    m_result.m_trouble.m_nColumn = field.m_nColumn;
    m_result.m_trouble.m_message = fmt::format(
        "price \"{}\" takes the prices out of range: more than 2^31 ticks of "
        "{}; give --tick-size",
        field.m_text, FormatDecimal(PowerOfTenUnit(nScale)));
    return Outcome::kTrouble;
  }

  // A row through ProfileBuilder's row code, its levels moved from the
  // builder's profile into the range's accumulator.
  Outcome SlowRow(std::string_view line) {
    int nBadColumn = 0;
    const std::size_t nNeeded =
        static_cast<std::size_t>(m_columns.NeededFields());
    bool bBad = true;
    double dRowVolume = 0;
    int nRowTextDecimals = 0;
    int nColumn = 0;
    std::string message;
    if (!SplitFields(line, m_parser.m_cDelimiter, m_fields, m_unquoted,
                     nBadColumn)) {
      nColumn = nBadColumn;
      message = "malformed quoted field";
    } else if (m_fields.size() < nNeeded) {
      nColumn = static_cast<int>(line.size()) + 1;
      message = fmt::format("row has {} fields, the columns need {}",
                            m_fields.size(), nNeeded);
    } else {
      bBad = !AddRow(*m_builder, m_fields, m_columns, nColumn, message,
                     dRowVolume, nRowTextDecimals);
    }
    const bool bFreeUnit = !m_options.m_tickSize;
    const int nBuilderScale = bFreeUnit ? m_builder->Unit().m_nScale : 0;
    if (bBad) {
      m_sink->Levels().SetSize(m_nKept);
      // Without a tick size, a row whose fields all read but whose prices
      // leave the range of ticks fails in a way that depends on the rows
      // before the range.
      double dVolume = 0;
      std::int64_t nScale = 0;
      const Field *pBad = nullptr;
      if (bFreeUnit && m_pBefore == nullptr && m_fields.size() >= nNeeded &&
          nBadColumn == 0 &&
          ParseVolume(m_fields[static_cast<std::size_t>(m_columns.m_nVolume)].m_text,
                      dVolume) == nullptr &&
          PricesRead(nScale) &&
          !PricesFit(std::max<int>(nBuilderScale, static_cast<int>(nScale)), pBad)) {
        return Trouble(*pBad, std::max<int>(nBuilderScale, static_cast<int>(nScale)));
      }
      // A failed row may still have made the unit finer, as it does on the
      // plain path.
      if (bFreeUnit && !RaisePriceScale(nBuilderScale)) {
        return Trouble(m_fields[static_cast<std::size_t>(m_columns.m_nPrice)],
                       nBuilderScale);
      }
      m_error.m_nColumn = nColumn;
      m_error.m_message = std::move(message);
      return Outcome::kBad;
    }
    const Field &priceField = m_fields[static_cast<std::size_t>(m_columns.m_nPrice)];
    if (bFreeUnit && !RaisePriceScale(nBuilderScale)) {
      m_sink->Levels().SetSize(m_nKept);
      return Trouble(priceField, nBuilderScale);
    }
    std::int64_t nUnits = 0;
    if (m_bScaled) {
      std::string_view text =
          m_fields[static_cast<std::size_t>(m_columns.m_nVolume)].m_text;
      if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
      }
      const char *p = text.data();
      const char *end = p + text.size();
      std::int64_t nMantissa = 0;
      int nDecimals = 0;
      if (!ReadPlainDecimal(p, end, '\n', false, nMantissa, nDecimals) ||
          p != end || !ToUnits(nMantissa, nDecimals, nUnits)) {
        m_sink->Levels().SetSize(m_nKept);
        return Outcome::kPlain;
      }
    }
    const int nUp = bFreeUnit ? m_result.m_nPriceScale - nBuilderScale : 0;
    CArray<CSession, CSession &> &added = m_sink->Levels();
    int nRowLowest = INT_MAX;
    int nRowHighest = INT_MIN;
    for (int i = m_nKept; i < added.GetSize(); ++i) {
      const CSession level = added.GetAt(i);
      nRowLowest = std::min({nRowLowest, level.m_nLow, level.m_nPrice});
      nRowHighest = std::max({nRowHighest, level.m_nHigh, level.m_nPrice});
      std::int32_t nPrice = 0;
      std::int32_t nHigh = 0;
      std::int32_t nLow = 0;
      if (!ScaledTicks(level.m_nPrice, nUp, nPrice) ||
          !ScaledTicks(level.m_nHigh, nUp, nHigh) ||
          !ScaledTicks(level.m_nLow, nUp, nLow)) {
        added.SetSize(m_nKept);
        return Trouble(priceField, m_result.m_nPriceScale);
      }
      const int nAdded =
          m_bScaled ? m_result.m_levels->fnAddScaledRange(nPrice, nHigh, nLow, nUnits)
                    : m_result.m_levels->fnAddRange(nPrice, nHigh, nLow,
                                                    level.m_dVolume);
      if (nAdded == 0) {
        added.SetSize(m_nKept);
        throw Failure(kExitInternal, "out of memory while adding a row");
      }
    }
    added.SetSize(m_nKept);
    if (m_bScaled) {
      m_result.m_nVolumeUnits += nUnits;
    } else {
      m_result.m_dVolume += dRowVolume;
    }
    m_result.m_nVolumeTextDecimals =
        std::max(m_result.m_nVolumeTextDecimals, nRowTextDecimals);
    if (m_pBefore != nullptr && bFreeUnit && nRowLowest <= nRowHighest) {
      // Reading again: the builder's profile keeps the lowest and the
      // highest price read, as the plain reader's stored levels do, so that
      // its unit checks are the plain reader's.
      if (m_nKept == 0) {
        m_sink->AddTick(nRowLowest, 0.0);
        m_sink->AddTick(nRowHighest, 0.0);
        m_nKept = 2;
      } else {
        CSession &lowest = added.GetAt(0);
        CSession &highest = added.GetAt(1);
        if (nRowLowest < lowest.m_nPrice) {
          lowest.m_nPrice = lowest.m_nHigh = lowest.m_nLow = nRowLowest;
        }
        if (nRowHighest > highest.m_nPrice) {
          highest.m_nPrice = highest.m_nHigh = highest.m_nLow = nRowHighest;
        }
      }
    }
    return Outcome::kTaken;
  }

  const RangeParser &m_parser;
  const BuildOptions &m_options;
  const ColumnMap &m_columns;
  RangeResult &m_result;
  bool m_bScaled = true;
  int m_nVolumeDecimals = 0;
  std::vector<Field> m_fields;
  std::string m_unquoted;
  std::unique_ptr<CHostProfile> m_sink;
  std::unique_ptr<ProfileBuilder> m_builder;
  RangeRowError m_error;
  // Reading again after known prices: those prices, and the levels at the
  // front of the builder's profile that stand for them.
  const PricesBefore *m_pBefore;
  int m_nKept = 0;
};

bool RangeParser::AddRow(ProfileBuilder &builder,
                         const std::vector<Field> &fields,
                         const ColumnMap &columns, int &nColumn,
                         std::string &message, double &dVolume,
                         int &nTextDecimals) {
  auto error = builder.AddRow(fields, columns);
  if (!error) {
    dVolume = builder.m_dRowVolume;
    nTextDecimals = builder.m_nRowDecimals;
    return true;
  }
  nColumn = error->m_nColumn;
  message = std::move(error->m_message);
  return false;
}

void RangeParser::Parse(std::string_view bytes, RangeResult &result) const {
  try {
    Run(*this, result).Parse(bytes);
  } catch (...) {
    result.m_exception = std::current_exception();
  }
}

void RangeParser::ParseAfter(std::string_view bytes, const PricesBefore &before,
                             RangeResult &result) const {
  try {
    Run(*this, result, &before).Parse(bytes);
  } catch (...) {
    result.m_exception = std::current_exception();
  }
}

} // namespace cli
} // namespace volprofile
