// One CSV input in fixed-size byte ranges: a reading thread cuts them at
// line ends, parsing threads turn each into its own accumulator, and the
// calling thread merges the accumulators in range order.
#include "parallel_reader.h"


#include "csv_fields.h"
#include "failure.h"
#include "fast_rows.h"
#include "host_profile.h"
#include "input_kind.h"
#include "row_router.h"
#include "side_classifier.h"
#include "side_profiles.h"
#include "thread_start.h"
#include "time_router.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

constexpr std::size_t kKeptMessages = 10;
// A stream is read this much at a time, and the bytes of a range's last
// line beyond its nominal end are at most this much copied to the next.
constexpr std::size_t kStreamChunk = 1 << 18;

// Bytes of a stream's range, not zeroed before use.
// Bytes from the C heap, so that growing moves them with realloc: a large
// block then changes its mapping in place, without a second copy beside
// the first while the bytes move, and new bytes are not written before
// the stream fills them.
struct FreeBytes {
  void operator()(char *p) const { std::free(p); }
};

struct Buffer {
  std::unique_ptr<char[], FreeBytes> m_p;
  std::size_t m_nCapacity = 0;
  std::size_t m_nSize = 0;

  // At least n bytes; growth doubles the capacity, but never past nMost
  // (unless n itself is more), so that a buffer bounded by a line limit
  // ends at the bound rather than at twice it.
  void Reserve(std::size_t n,
               std::size_t nMost = std::numeric_limits<std::size_t>::max()) {
    if (n <= m_nCapacity) {
      return;
    }
    const std::size_t nDoubled =
        m_nCapacity > nMost / 2 ? nMost : std::min(2 * m_nCapacity, nMost);
    const std::size_t nCapacity = std::max(n, nDoubled);
    void *p = std::realloc(m_p.get(), nCapacity);
    if (p == nullptr) {
      throw std::bad_alloc();
    }
    static_cast<void>(m_p.release());
    m_p.reset(static_cast<char *>(p));
    m_nCapacity = nCapacity;
  }
};

struct Range {
  const char *m_pData = nullptr;
  std::size_t m_nSize = 0;
  Buffer m_buffer; // a stream's bytes; empty for a mapped file
};

// Where the ranges' bytes come from.
class Feed {
public:
  virtual ~Feed() = default;
  // The bytes not yet given out, for the header.
  virtual std::string_view Pending() = 0;
  // Reads more bytes behind Pending(); false at the end.
  virtual bool ReadMore() = 0;
  virtual void Consume(std::size_t n) = 0;
  // The next range; false at the end.
  virtual bool Next(Range &range) = 0;
  // A range parsed: its bytes are no longer needed.
  virtual void Parsed(Range &) {}
  // A range merged: its buffer may serve again.
  virtual void Recycle(Range &) {}
  // The byte that ends lines, once the header has shown it.
  void SetLineEnd(char cLineEnd) { m_cLineEnd = cLineEnd; }

protected:
  char m_cLineEnd = '\n';
};

// The end of the range that starts at `p`: just past the first line end at
// least nRange bytes on, or nullptr when [p, end) holds none there.
const char *RangeEnd(const char *p, const char *end, std::size_t nRange,
                     char cLineEnd) {
  if (static_cast<std::size_t>(end - p) < nRange) {
    return nullptr;
  }
  const char *pFrom = p + nRange - 1;
  const void *pNewline =
      std::memchr(pFrom, cLineEnd, static_cast<std::size_t>(end - pFrom));
  return pNewline ? static_cast<const char *>(pNewline) + 1 : nullptr;
}

class MappedFeed : public Feed {
public:
  MappedFeed(const OpenedInput &input, std::size_t nRange)
      : m_input(input), m_p(input.Mapped()),
        m_end(input.Mapped() + input.MappedSize()), m_nRange(nRange) {}

  std::string_view Pending() override {
    return std::string_view(m_p, static_cast<std::size_t>(m_end - m_p));
  }
  bool ReadMore() override { return false; }
  void Consume(std::size_t n) override { m_p += n; }
  bool Next(Range &range) override {
    if (m_p == m_end) {
      return false;
    }
    const char *pEnd = RangeEnd(m_p, m_end, m_nRange, m_cLineEnd);
    if (pEnd == nullptr) {
      pEnd = m_end;
    }
    range.m_pData = m_p;
    range.m_nSize = static_cast<std::size_t>(pEnd - m_p);
    m_p = pEnd;
    return true;
  }
  void Parsed(Range &range) override {
    m_input.DropPages(range.m_pData, range.m_nSize);
  }

private:
  const OpenedInput &m_input;
  const char *m_p;
  const char *m_end;
  std::size_t m_nRange;
};

class StreamFeed : public Feed {
public:
  // nMaxLine: the longest line allowed; a range that holds no line end that
  // far past its nominal end is cut there (its last line too long), so that
  // a stream without line ends is not held whole.
  StreamFeed(ByteStream *stream, std::size_t nRange, std::size_t nMaxLine)
      : m_stream(stream), m_nRange(nRange), m_nMaxLine(nMaxLine) {}

  std::string_view Pending() override {
    return std::string_view(m_carry.m_p.get() + m_nCarryBegin,
                            m_carry.m_nSize - m_nCarryBegin);
  }
  bool ReadMore() override { return Append(m_carry); }
  void Consume(std::size_t n) override { m_nCarryBegin += n; }

  bool Next(Range &range) override {
    Buffer buffer = TakeBuffer();
    const std::size_t nCarry = m_carry.m_nSize - m_nCarryBegin;
    buffer.Reserve(std::max(nCarry, m_nRange) + kStreamChunk);
    if (nCarry > 0) {
      std::memcpy(buffer.m_p.get(), m_carry.m_p.get() + m_nCarryBegin, nCarry);
    }
    buffer.m_nSize = nCarry;
    m_carry.m_nSize = 0;
    m_nCarryBegin = 0;
    const char *pEnd = nullptr;
    for (;;) {
      const char *p = buffer.m_p.get();
      pEnd = RangeEnd(p, p + buffer.m_nSize, m_nRange, m_cLineEnd);
      if (pEnd != nullptr || !Append(buffer)) {
        break;
      }
      if (buffer.m_nSize > m_nRange + m_nMaxLine + 2) {
        // Its last line is longer than allowed, which ends the input: read
        // no further, so that no second buffer of the endless line is
        // filled while this one is parsed.
        m_bEnd = true;
        break;
      }
    }
    if (buffer.m_nSize == 0) {
      Recycle(buffer);
      return false;
    }
    std::size_t nRangeSize = buffer.m_nSize;
    if (pEnd != nullptr) {
      nRangeSize = static_cast<std::size_t>(pEnd - buffer.m_p.get());
      const std::size_t nRest = buffer.m_nSize - nRangeSize;
      m_carry.Reserve(nRest);
      std::memcpy(m_carry.m_p.get(), pEnd, nRest);
      m_carry.m_nSize = nRest;
    }
    buffer.m_nSize = nRangeSize;
    range.m_buffer = std::move(buffer);
    range.m_pData = range.m_buffer.m_p.get();
    range.m_nSize = nRangeSize;
    return true;
  }

  void Recycle(Range &range) override { Recycle(range.m_buffer); }

private:
  // Reads what the stream has behind buffer's bytes; false at its end.
  bool Append(Buffer &buffer) {
    if (m_bEnd) {
      return false;
    }
    // Next stops reading past m_nRange + m_nMaxLine + 2 bytes: no more
    // than a read past that is ever needed.
    buffer.Reserve(buffer.m_nSize + kStreamChunk,
                   m_nRange + m_nMaxLine + 2 + kStreamChunk);
    const std::size_t n = m_stream->Read(buffer.m_p.get() + buffer.m_nSize,
                                         buffer.m_nCapacity - buffer.m_nSize);
    if (n == 0) {
      m_bEnd = true;
      return false;
    }
    buffer.m_nSize += n;
    return true;
  }

  Buffer TakeBuffer() {
    std::lock_guard<std::mutex> lock(m_poolMutex);
    if (m_pool.empty()) {
      return Buffer{};
    }
    Buffer buffer = std::move(m_pool.back());
    m_pool.pop_back();
    buffer.m_nSize = 0;
    return buffer;
  }

  void Recycle(Buffer &buffer) {
    if (buffer.m_nCapacity == 0) {
      return;
    }
    std::lock_guard<std::mutex> lock(m_poolMutex);
    m_pool.push_back(std::move(buffer));
  }

  ByteStream *m_stream;
  std::size_t m_nRange;
  std::size_t m_nMaxLine;
  Buffer m_carry;
  std::size_t m_nCarryBegin = 0;
  bool m_bEnd = false;
  std::mutex m_poolMutex;
  std::vector<Buffer> m_pool;
};

// The header: the first line that is not blank, as ReadCsv takes it.
struct Header {
  std::string m_line;
  std::int64_t m_nLine = 0;
  std::int64_t m_nBytes = 0; // bytes up to the first row
  char m_cLineEnd = '\n';
};

std::string TooLong(std::int64_t nMaxLength) {
  return fmt::format("line longer than {} bytes; raise the limit with "
                     "--max-line-length",
                     nMaxLength);
}

// Reads the lines up to the header; false for an input without one. As the
// plain reader: the first line end decides whether lines end at "\r" (a
// "\r" that no "\n" follows), line 1 must not be a binary or compressed
// file's start, and a line longer than allowed ends the input.
bool ReadHeader(Feed &feed, Header &header, const std::string &name,
                std::int64_t nMaxLength) {
  bool bEndChosen = false;
  std::size_t nSearched = 0;
  for (;;) {
    const std::string_view pending = feed.Pending();
    if (!bEndChosen) {
      std::size_t i = 0;
      while (i < pending.size() && pending[i] != '\n' && pending[i] != '\r') {
        ++i;
      }
      if (i < pending.size() && pending[i] == '\r' && i + 1 == pending.size() &&
          feed.ReadMore()) {
        continue; // the byte after the "\r" decides
      }
      if (i < pending.size()) {
        header.m_cLineEnd = pending[i] == '\r' && (i + 1 == pending.size() ||
                                                   pending[i + 1] != '\n')
                                ? '\r'
                                : '\n';
        bEndChosen = true;
      } else if (pending.size() <= static_cast<std::size_t>(nMaxLength) + 1 &&
                 feed.ReadMore()) {
        continue;
      }
      feed.SetLineEnd(header.m_cLineEnd);
    }
    const void *pEnd =
        nSearched < pending.size()
            ? std::memchr(pending.data() + nSearched, header.m_cLineEnd,
                          pending.size() - nSearched)
            : nullptr;
    std::size_t nLength = 0;
    std::size_t nConsumed = 0;
    if (pEnd == nullptr) {
      nSearched = pending.size();
      if (pending.size() <= static_cast<std::size_t>(nMaxLength) + 1 &&
          feed.ReadMore()) {
        continue;
      }
      if (pending.empty()) {
        return false;
      }
      nLength = nConsumed = pending.size();
    } else {
      nLength = static_cast<std::size_t>(static_cast<const char *>(pEnd) -
                                         pending.data());
      nConsumed = nLength + 1;
    }
    std::string_view line = pending.substr(0, nLength);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    ++header.m_nLine;
    if (line.size() > static_cast<std::size_t>(nMaxLength)) {
      throw Failure(kExitBadInput,
                    AtLocation(name, header.m_nLine, 0, TooLong(nMaxLength)));
    }
    if (header.m_nLine == 1) {
      if (line.substr(0, 3) == "\xEF\xBB\xBF") {
        line.remove_prefix(3);
      }
      if (const char *kind = NonTextInputKind(line)) {
        throw Failure(kExitBadInput,
                      fmt::format("{}: is {}, not CSV text", name, kind));
      }
    }
    header.m_nBytes += static_cast<std::int64_t>(nConsumed);
    const bool bFound = !IsBlank(line);
    if (bFound) {
      header.m_line = std::string(line);
    }
    feed.Consume(nConsumed);
    nSearched = 0;
    if (bFound) {
      return true;
    }
  }
}

void Merge(CLevelAccumulator &into, CLevelAccumulator &from) {
  if (into.fnMerge(from) == 0) {
    throw Failure(kExitInternal, "out of memory while merging levels");
  }
}

// Merges the levels of a range, aligned with `into` (the same kind and
// units), behind those of the ranges before it. With the tick rule
// (bTickRule), into.m_tickRun is the run of the trades merged so far, and
// the trades the range read before its first change of price (in its
// unknown side) take the side the rule gives the first of them after the
// last trade merged; they came before the range's other trades, so they are
// merged first.
void MergeRangeLevels(RangeLevels &into, RangeLevels &from, bool bTickRule) {
  Merge(*into.m_total, *from.m_total);
  if (!into.HasSides()) {
    return;
  }
  TradeSide leading = TradeSide::kUnknown;
  const TickRunEnds &run = from.m_tickRun;
  TickRunEnds &before = into.m_tickRun;
  if (bTickRule && run.m_bAny) {
    if (before.m_bAny) {
      const int nChange = CompareDecimals(run.m_first, before.m_last);
      leading = nChange > 0   ? TradeSide::kBuy
                : nChange < 0 ? TradeSide::kSell
                              : before.m_lastSide;
    }
    if (!before.m_bAny) {
      before.m_first = run.m_first;
    }
    before.m_bAny = true;
    before.m_last = run.m_last;
    before.m_lastSide =
        run.m_lastSide != TradeSide::kUnknown ? run.m_lastSide : leading;
  }
  Merge(into.Side(leading), from.Side(TradeSide::kUnknown));
  Merge(into.Side(TradeSide::kBuy), from.Side(TradeSide::kBuy));
  Merge(into.Side(TradeSide::kSell), from.Side(TradeSide::kSell));
}

// A sum of volumes over ranges: exact, rounded once, while every range's
// was; else the ranges' sums added as doubles in range order.
class VolumeSum {
public:
  void Add(bool bExact, VolumeUnits nUnits, int nDecimals, double dVolume) {
    if (m_bExact && bExact) {
      const int nCommon = std::max(m_nDecimals, nDecimals);
      VolumeUnits nOurs = m_nUnits;
      VolumeUnits nTheirs = nUnits;
      const VolumeUnits nMost = kMostVolumeUnits / 2;
      bool bFits = true;
      for (int k = m_nDecimals; k < nCommon && bFits; ++k) {
        bFits = nOurs <= nMost / 10;
        nOurs *= 10;
      }
      for (int k = nDecimals; k < nCommon && bFits; ++k) {
        bFits = nTheirs <= nMost / 10;
        nTheirs *= 10;
      }
      if (bFits) {
        m_nUnits = nOurs + nTheirs;
        m_nDecimals = nCommon;
        return;
      }
    }
    if (m_bExact) {
      m_dSum = Round(m_nUnits, m_nDecimals);
      m_bExact = false;
    }
    m_dSum += bExact ? Round(nUnits, nDecimals) : dVolume;
  }
  double Value() const { return m_bExact ? Round(m_nUnits, m_nDecimals) : m_dSum; }

private:
  static double Round(VolumeUnits nUnits, int nDecimals) {
    const double dUnits = static_cast<double>(nUnits);
    return nDecimals == 0 ? dUnits
                          : dUnits / static_cast<double>(PowerOfTen(nDecimals));
  }

  bool m_bExact = true;
  VolumeUnits m_nUnits = 0;
  int m_nDecimals = 0;
  double m_dSum = 0;
};

// One profile's part of every range merged so far.
struct MergedBundle {
  std::string m_symbol;
  Session m_session;
  // With the tick rule, m_levels.m_tickRun is the run of its trades merged
  // so far: the tick rule runs over each profile's trades on their own.
  RangeLevels m_levels;
  VolumeSum m_volume;
  int m_nVolumeTextDecimals = 0;
  SessionPrices m_prices; // in the merged ticks
  std::unique_ptr<SessionPeriods> m_periods; // with TPO periods
  DevelopingSteps m_steps;                   // with --developing
};

// The ranges' results joined in range order: each range's bundles into the
// merged bundle of their symbol and session.
class Merger {
public:
  // `earlier`: the prices of the inputs read before this one.
  // sides: where the rows' sides come from; kNone keeps none.
  Merger(const BuildOptions &options, const std::string &name,
         std::int64_t nHeaderLine, const PricesBefore &earlier, RowSides sides)
      : m_options(options), m_name(name), m_nLineBase(nHeaderLine + 1),
        m_earlier(earlier), m_rowSides(sides), m_nScale(earlier.m_nScale) {}

  // Merges the next range's result; `bytes` are the range's, read again
  // when its prices need the prices before it.
  void Add(RangeResult &r, std::string_view bytes, const RangeParser &parser) {
    if (r.m_exception) {
      std::rethrow_exception(r.m_exception);
    }
    // The widest bar, in ticks of the range's prices before they are
    // aligned with the ranges before.
    std::int64_t nWidest = r.m_nWidestBar;
    int nWidestScale = r.m_nPriceScale;
    if (r.m_bUnitTrouble ||
        (r.m_nFirstDerivedScale >= 0 && r.m_nFirstDerivedScale < m_nScale) ||
        !Align(r)) {
      // Read the range again as the plain reader would, after the prices
      // merged so far; that cannot fail to fit.
      RangeResult again;
      parser.ParseAfter(bytes, Before(), again);
      if (again.m_exception) {
        std::rethrow_exception(again.m_exception);
      }
      nWidest = again.m_nWidestBar;
      nWidestScale = again.m_nPriceScale;
      if (again.m_bUnitTrouble || !Align(again)) {
        throw Failure(kExitInternal, "the prices of a range do not fit");
      }
      r = std::move(again);
    }
    const int nTo = std::max(m_nWidestScale, nWidestScale);
    m_nWidestBar = std::max(WidenedBar(m_nWidestBar, nTo - m_nWidestScale),
                            WidenedBar(nWidest, nTo - nWidestScale));
    m_nWidestScale = nTo;
    for (std::unique_ptr<RangeBundle> &bundle : r.m_bundles) {
      MergedBundle &total = TotalOf(*bundle);
      MergeRangeLevels(total.m_levels, bundle->m_levels,
                       m_rowSides == RowSides::kTickRule);
      total.m_volume.Add(r.m_bExactVolumes, bundle->m_nVolumeUnits,
                         r.m_nVolumeDecimals, bundle->m_dVolume);
      total.m_nVolumeTextDecimals =
          std::max(total.m_nVolumeTextDecimals, bundle->m_nVolumeTextDecimals);
      total.m_prices.Note(bundle->m_prices);
      if (bundle->m_periods) {
        // In range order, as the plain reader adds the rows.
        if (!total.m_periods) {
          total.m_periods = std::move(bundle->m_periods);
        } else {
          total.m_periods->Merge(*bundle->m_periods);
        }
      }
      total.m_steps.Merge(bundle->m_steps);
      bundle.reset();
    }
    m_barTimes.Merge(r.m_barSpacing);
    m_nRows += r.m_nRows;
    m_nSkipped += r.m_nSkipped;
    m_volume.Add(r.m_bExactVolumes, r.m_nVolumeUnits, r.m_nVolumeDecimals,
                 r.m_dVolume);
    m_nVolumeTextDecimals =
        std::max(m_nVolumeTextDecimals, r.m_nVolumeTextDecimals);
    for (const RangeRowError &error : r.m_errors) {
      const std::string message =
          AtLocation(m_name, m_nLineBase + error.m_nLine, error.m_nColumn,
                     error.m_message);
      if (!m_options.m_bSkipBad || error.m_bFatal) {
        throw Failure(kExitBadInput, message);
      }
      if (m_messages.size() < kKeptMessages) {
        m_messages.push_back(message);
      }
    }
    m_nLineBase += r.m_nLines;
  }

  std::int64_t Rows() const { return m_nRows; }
  // The sum of the rows' volumes: exact, rounded once, while every range's
  // was; else the ranges' sums added in order.
  double VolumeRead() const { return m_volume.Value(); }
  int VolumeTextDecimals() const { return m_nVolumeTextDecimals; }
  // The widest bar's high less its low in ticks of 10^-nScale (a scale at
  // least that of every range), at most kMaxSpreadTicks.
  std::int64_t WidestBar(int nScale) const {
    return WidenedBar(m_nWidestBar, nScale - m_nWidestScale);
  }
  std::int64_t Skipped() const { return m_nSkipped; }
  const std::vector<std::string> &Messages() const { return m_messages; }
  // The merged bundles, in the order of their first rows.
  std::vector<std::unique_ptr<MergedBundle>> &Totals() { return m_totals; }
  int PriceScale() const { return m_nScale; }
  bool HasSides() const { return m_rowSides != RowSides::kNone; }
  // With TPO periods: the times of the rows taken, in file order.
  const BarSpacing &BarTimes() const { return m_barTimes; }

private:

  MergedBundle &TotalOf(const RangeBundle &bundle) {
    const auto key = std::make_pair(bundle.m_session.m_nStart, bundle.m_symbol);
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
      return *m_totals[found->second];
    }
    auto total = std::make_unique<MergedBundle>();
    total->m_symbol = bundle.m_symbol;
    total->m_session = bundle.m_session;
    // Of the kind the others are (plain once any range was); Align made
    // this range's bundles so too.
    const int nDecimals = bundle.m_levels.m_total->fnGetVolumeDecimals();
    const auto make = [nDecimals] {
      return nDecimals < 0 ? std::make_unique<CLevelAccumulator>()
                           : std::make_unique<CLevelAccumulator>(nDecimals);
    };
    total->m_levels.m_total = make();
    if (HasSides()) {
      for (std::unique_ptr<CLevelAccumulator> &side : total->m_levels.m_sides) {
        side = make();
      }
    }
    m_index.emplace(key, m_totals.size());
    m_totals.push_back(std::move(total));
    return *m_totals.back();
  }

  // Brings the totals and the range to the same units; false, with the
  // totals as they were, when the prices do not fit the finer step.
  bool Align(RangeResult &r) {
    // One kind of accumulator: plain once any range is.
    const bool bPlain = !r.m_bExactVolumes || !m_bScaledTotals;
    if (bPlain) {
      MakeAllPlain(r);
    }
    if (!m_options.m_tickSize) {
      const int nScale = std::max(m_nScale, r.m_nPriceScale);
      // Whether every price fits the finer step is known from the bundles'
      // highs and lows, before anything changes.
      if (!PricesFit(r, nScale) || !EarlierFit(nScale)) {
        return false;
      }
      for (const std::unique_ptr<RangeBundle> &bundle : r.m_bundles) {
        if (!RescalePrices(bundle->m_levels, bundle->m_prices,
                           bundle->m_periods.get(), &bundle->m_steps,
                           nScale - r.m_nPriceScale)) {
          return false;
        }
      }
      r.m_nPriceScale = nScale;
      for (const std::unique_ptr<MergedBundle> &total : m_totals) {
        if (!RescalePrices(total->m_levels, total->m_prices,
                           total->m_periods.get(), &total->m_steps,
                           nScale - m_nScale)) {
          throw Failure(kExitInternal, "out of memory while merging levels");
        }
      }
      m_nScale = nScale;
    }
    if (!bPlain) {
      int nDecimals = m_nVolumeDecimals;
      for (const std::unique_ptr<RangeBundle> &bundle : r.m_bundles) {
        nDecimals = std::max(nDecimals,
                             bundle->m_levels.m_total->fnGetVolumeDecimals());
      }
      const auto rescale = [nDecimals](std::unique_ptr<CLevelAccumulator> &a) {
        return a->fnRescale(1, nDecimals) != 0;
      };
      bool bRescaled = true;
      for (const std::unique_ptr<MergedBundle> &total : m_totals) {
        bRescaled = bRescaled && total->m_levels.Each(rescale);
      }
      for (const std::unique_ptr<RangeBundle> &bundle : r.m_bundles) {
        bRescaled = bRescaled && bundle->m_levels.Each(rescale);
      }
      if (bRescaled) {
        m_nVolumeDecimals = nDecimals;
      } else {
        MakeAllPlain(r);
      }
    }
    return true;
  }

  // Whether the range's prices and the totals' fit ticks of 10^-nScale.
  bool PricesFit(const RangeResult &r, int nScale) const {
    const auto fit = [](const SessionPrices &prices, int nUp) {
      if (!prices.m_bPriced || nUp == 0) {
        return true;
      }
      if (nUp > 9) {
        return false; // as the accumulator's rescaling refuses it
      }
      for (std::int64_t n : {prices.m_nLow, prices.m_nHigh, prices.m_nOpen,
                             prices.m_nClose}) {
        if (n * PowerOfTen(nUp) < INT32_MIN ||
            n * PowerOfTen(nUp) > INT32_MAX) {
          return false;
        }
      }
      return true;
    };
    for (const std::unique_ptr<RangeBundle> &bundle : r.m_bundles) {
      if (!fit(bundle->m_prices, nScale - r.m_nPriceScale)) {
        return false;
      }
    }
    for (const std::unique_ptr<MergedBundle> &total : m_totals) {
      if (!fit(total->m_prices, nScale - m_nScale)) {
        return false;
      }
    }
    return true;
  }

  // Whether the earlier inputs' prices fit ticks of 10^-nScale.
  bool EarlierFit(int nScale) const {
    if (!m_earlier.m_bAny) {
      return true;
    }
    const int nUp = nScale - m_earlier.m_nScale;
    if (nUp > 9) {
      return m_earlier.m_nLowest == 0 && m_earlier.m_nHighest == 0;
    }
    const std::int64_t nFactor = PowerOfTen(nUp);
    for (std::int64_t n : {m_earlier.m_nLowest, m_earlier.m_nHighest}) {
      if (n * nFactor < INT32_MIN || n * nFactor > INT32_MAX) {
        return false;
      }
    }
    return true;
  }

  // The prices merged so far, and the earlier inputs'.
  PricesBefore Before() const {
    PricesBefore before;
    before.m_nScale = m_nScale;
    if (m_earlier.m_bAny) {
      const std::int64_t nFactor = PowerOfTen(m_nScale - m_earlier.m_nScale);
      before.m_bAny = true;
      before.m_nLowest = static_cast<int>(m_earlier.m_nLowest * nFactor);
      before.m_nHighest = static_cast<int>(m_earlier.m_nHighest * nFactor);
    }
    for (const std::unique_ptr<MergedBundle> &total : m_totals) {
      const SessionPrices &prices = total->m_prices;
      if (!prices.m_bPriced) {
        continue;
      }
      // A bar's open may lie outside its range; it must fit as well.
      const int nLow = std::min({prices.m_nLow, prices.m_nOpen, prices.m_nClose});
      const int nHigh =
          std::max({prices.m_nHigh, prices.m_nOpen, prices.m_nClose});
      before.m_nLowest =
          before.m_bAny ? std::min(before.m_nLowest, nLow) : nLow;
      before.m_nHighest =
          before.m_bAny ? std::max(before.m_nHighest, nHigh) : nHigh;
      before.m_bAny = true;
    }
    return before;
  }

  // Every accumulator of the range's and the merged bundles, plain.
  void MakeAllPlain(RangeResult &r) {
    const auto plain = [](std::unique_ptr<CLevelAccumulator> &a) {
      MakePlain(a);
      return true;
    };
    for (const std::unique_ptr<MergedBundle> &total : m_totals) {
      total->m_levels.Each(plain);
    }
    for (const std::unique_ptr<RangeBundle> &bundle : r.m_bundles) {
      bundle->m_levels.Each(plain);
    }
    m_bScaledTotals = false;
  }

  // The sides' prices are among their total's, so they fit when it does.
  // The periods' and the steps' prices lie among the prices too.
  static bool RescalePrices(RangeLevels &levels, SessionPrices &prices,
                            SessionPeriods *pPeriods, DevelopingSteps *pSteps,
                            int nUp) {
    if (nUp == 0) {
      return true;
    }
    if (!levels.Each([nUp](std::unique_ptr<CLevelAccumulator> &a) {
          return a->fnGetSize() == 0 ||
                 (nUp <= 9 &&
                  a->fnRescale(static_cast<int>(PowerOfTen(nUp)),
                               a->fnGetVolumeDecimals()) != 0);
        })) {
      return false;
    }
    if (prices.m_bPriced) {
      const std::int64_t nFactor = PowerOfTen(std::min(nUp, 9));
      for (int *p : {&prices.m_nOpen, &prices.m_nHigh, &prices.m_nLow,
                     &prices.m_nClose}) {
        *p = static_cast<int>(*p * nFactor);
      }
      if (pPeriods != nullptr) {
        pPeriods->Scale(nFactor);
      }
      pSteps->Scale(nFactor);
    }
    return true;
  }

  // A scaled accumulator's levels, each sum rounded once, in a plain one.
  static void MakePlain(std::unique_ptr<CLevelAccumulator> &levels) {
    if (levels->fnGetVolumeDecimals() < 0) {
      return;
    }
    CHostProfile rounded;
    auto plain = std::make_unique<CLevelAccumulator>();
    if (levels->fnAppendTo(rounded) == 0) {
      throw Failure(kExitInternal, "out of memory while merging levels");
    }
    const CArray<CSession, CSession &> &list = rounded.Levels();
    for (int i = 0; i < list.GetSize(); ++i) {
      const CSession &level = list.GetAt(i);
      if (plain->fnAddRange(level.m_nPrice, level.m_nHigh, level.m_nLow,
                            level.m_dVolume) == 0) {
        throw Failure(kExitInternal, "out of memory while merging levels");
      }
    }
    levels = std::move(plain);
  }

  const BuildOptions &m_options;
  const std::string &m_name;
  std::int64_t m_nLineBase; // line number of the next range's first line
  PricesBefore m_earlier;
  RowSides m_rowSides;
  std::vector<std::unique_ptr<MergedBundle>> m_totals;
  std::map<std::pair<Instant, std::string>, std::size_t> m_index;
  bool m_bScaledTotals = true; // the totals' accumulators are scaled
  int m_nVolumeDecimals = 0;   // theirs, while they are
  int m_nScale;
  std::int64_t m_nRows = 0;
  std::int64_t m_nSkipped = 0;
  std::vector<std::string> m_messages;
  VolumeSum m_volume;
  int m_nVolumeTextDecimals = 0;
  std::int64_t m_nWidestBar = 0; // in ticks of 10^-m_nWidestScale
  int m_nWidestScale = 0;
  BarSpacing m_barTimes;
};

// A range on its way through the threads.
struct Job {
  Range m_range;
  RangeResult m_result;
  bool m_bDone = false;
};

// The reading thread, the parsing threads and the queues between them and
// the merging (calling) thread. At most nMostJobs ranges are in flight,
// read and not yet merged, which bounds the memory whatever the input's
// size.
class Pipeline {
public:
  Pipeline(Feed &feed, const RangeParser &parser, int nThreads,
           std::size_t nMostJobs)
      : m_feed(feed), m_parser(parser), m_nMostJobs(nMostJobs) {
    // The reading thread and at least one parsing thread are needed; a
    // system that refuses more threads than that gets fewer parsing ones.
    try {
      bool bStarted = TryStartThread(m_threads, [this] { ReadRanges(); });
      for (int i = 0; i < nThreads && bStarted; ++i) {
        bStarted = TryStartThread(m_threads, [this] { ParseRanges(); });
      }
      if (m_threads.size() < 2) {
        throw Failure(kExitInternal,
                      "cannot start a thread to read the input (the system "
                      "refused one); try a lower --threads");
      }
    } catch (...) {
      Stop();
      throw;
    }
  }

  ~Pipeline() { Stop(); }

  // The next range in order, parsed; null after the last one. Rethrows the
  // reading thread's failure.
  std::unique_ptr<Job> NextParsed() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] {
      return (!m_inFlight.empty() && m_inFlight.front()->m_bDone) ||
             m_readFailure || (m_bReadAll && m_inFlight.empty());
    });
    if (!m_inFlight.empty() && m_inFlight.front()->m_bDone) {
      std::unique_ptr<Job> job = std::move(m_inFlight.front());
      m_inFlight.pop_front();
      lock.unlock();
      m_changed.notify_all();
      return job;
    }
    if (m_readFailure) {
      std::rethrow_exception(m_readFailure);
    }
    return nullptr;
  }

private:
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
    }
    m_changed.notify_all();
    for (std::thread &thread : m_threads) {
      thread.join();
    }
    m_threads.clear();
  }

  void ReadRanges() {
    try {
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(m_mutex);
          m_changed.wait(
              lock, [&] { return m_bStop || m_inFlight.size() < m_nMostJobs; });
          if (m_bStop) {
            return;
          }
        }
        auto job = std::make_unique<Job>();
        const bool bMore = m_feed.Next(job->m_range);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!bMore) {
          m_bReadAll = true;
          m_changed.notify_all();
          return;
        }
        m_toParse.push_back(job.get());
        m_inFlight.push_back(std::move(job));
        m_changed.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_readFailure = std::current_exception();
      m_changed.notify_all();
    }
  }

  void ParseRanges() {
    for (;;) {
      Job *job = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] {
          return m_bStop || !m_toParse.empty() || m_bReadAll || m_readFailure;
        });
        if (m_bStop || m_toParse.empty()) {
          return;
        }
        job = m_toParse.front();
        m_toParse.pop_front();
      }
      m_parser.Parse(
          std::string_view(job->m_range.m_pData, job->m_range.m_nSize),
          job->m_result);
      m_feed.Parsed(job->m_range);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        job->m_bDone = true;
      }
      m_changed.notify_all();
    }
  }

  Feed &m_feed;
  const RangeParser &m_parser;
  const std::size_t m_nMostJobs;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::unique_ptr<Job>> m_inFlight; // in range order
  std::deque<Job *> m_toParse;
  bool m_bStop = false;
  bool m_bReadAll = false;
  std::exception_ptr m_readFailure;
  std::vector<std::thread> m_threads;
};

// Merged levels into profiles: the total into `total`, the sides (if kept)
// into `sides`.
void AppendLevels(RangeLevels &levels, CHostProfile &total,
                  SideProfiles *sides) {
  if (levels.m_total->fnAppendTo(total) == 0 ||
      (levels.HasSides() && sides != nullptr &&
       (levels.Side(TradeSide::kBuy).fnAppendTo(sides->m_buying) == 0 ||
        levels.Side(TradeSide::kSell).fnAppendTo(sides->m_selling) == 0 ||
        levels.Side(TradeSide::kUnknown).fnAppendTo(sides->m_unknown) == 0))) {
    throw Failure(kExitInternal, "out of memory while merging levels");
  }
}

// Reads the rest of a stream, for its failure if it has one.
void DrainStream(ByteStream &stream) {
  std::vector<char> buffer(kStreamChunk);
  while (stream.Read(buffer.data(), buffer.size()) > 0) {
  }
}

} // namespace

ParallelRead
ReadCsvInParallel(ProfileBuilder &builder, const BuildOptions &options,
                  const OpenedInput &input, const std::string &name,
                  const ParallelReadOptions &parallel,
                  const std::function<void(std::int64_t)> &progress) {
  std::unique_ptr<Feed> feed;
  if (input.Mapped() != nullptr) {
    feed = std::make_unique<MappedFeed>(input, parallel.m_nRangeBytes);
  } else if (input.Stream() != nullptr) {
    feed = std::make_unique<StreamFeed>(
        input.Stream(), parallel.m_nRangeBytes,
        static_cast<std::size_t>(options.m_nMaxLineLength));
  }
  Header header;
  if (feed == nullptr ||
      !ReadHeader(*feed, header, name, options.m_nMaxLineLength)) {
    throw Failure(kExitBadInput,
                  fmt::format("{}: empty input: no header and no rows", name));
  }
  const char cDelimiter = options.m_cDelimiter ? options.m_cDelimiter
                                               : DetectDelimiter(header.m_line);
  std::vector<Field> fields;
  std::string unquoted;
  int nBadColumn = 0;
  if (!SplitFields(header.m_line, cDelimiter, fields, unquoted, nBadColumn)) {
    throw Failure(kExitBadInput, AtLocation(name, header.m_nLine, nBadColumn,
                                            "unterminated quote in header"));
  }
  ColumnMap columns;
  const RowSides sides =
      builder.FileColumns(fields, name, header.m_nLine, columns);
  const bool bRouted = builder.RoutesRowsOf(fields, name);
  const TimeRouter *pRouter = builder.Router();
  if (bRouted && parallel.m_bUnitFound && input.Rereadable()) {
    return ParallelRead::kReadAgainPlain;
  }
  if (bRouted && pRouter->Options().m_developing.has_value() &&
      pRouter->Options().m_developing->m_bEveryBar) {
    // Developing levels at every bar follow each session's rows in time
    // order: a run's plan gives such inputs to the row-by-row reader.
    throw Failure(kExitInternal, "developing levels at every bar are read "
                                 "row by row, not in parallel ranges");
  }

  std::optional<RowRouter::Setup> route;
  if (bRouted) {
    route = pRouter->RowSetup();
  }
  const RangeParser parser(options, columns, cDelimiter, header.m_cLineEnd,
                           sides, route,
                           bRouted ? pRouter->Options().m_nTpoPeriod : 0,
                           bRouted ? pRouter->Options().m_developing
                                   : std::nullopt);
  PricesBefore earlier;
  if (!options.m_tickSize && builder.Unit().m_nMantissa == 1) {
    earlier.m_nScale = builder.Unit().m_nScale;
    earlier.m_bAny =
        builder.PriceExtremes(earlier.m_nLowest, earlier.m_nHighest);
  }
  Merger merger(options, name, header.m_nLine, earlier, sides);
  std::int64_t nBytes = header.m_nBytes;
  try {
    // A mapped range costs memory only while it is parsed (its pages are
    // dropped then), and its levels until they are merged: four ranges a
    // thread keep the threads parsing while a slow range holds up the
    // merge (measured at -j8, two a thread: 20M ticks 9% and 20M forex
    // ticks 6-15% slower, for about 1 MB less). A stream's range holds its
    // bytes until it is merged, so streams keep fewer waiting: at most 12
    // (about 50 MB), which is more than one reading thread keeps busy.
    const int nThreads = std::max(1, parallel.m_nThreads);
    const std::size_t nMostJobs =
        input.Mapped() != nullptr
            ? 4 * static_cast<std::size_t>(nThreads)
            : std::min<std::size_t>(static_cast<std::size_t>(nThreads) + 2, 12);
    Pipeline pipeline(*feed, parser, nThreads, nMostJobs);
    while (std::unique_ptr<Job> job = pipeline.NextParsed()) {
      merger.Add(job->m_result,
                 std::string_view(job->m_range.m_pData, job->m_range.m_nSize),
                 parser);
      nBytes += static_cast<std::int64_t>(job->m_range.m_nSize);
      feed->Recycle(job->m_range);
      progress(nBytes);
    }
  } catch (const Failure &failure) {
    if (failure.Status() == kExitBadInput &&
        input.Compression() != InputCompression::kNone) {
      // Damaged compressed data often decompresses to rows that are bad
      // long before the check at its end: say it is damaged rather than
      // blame a row.
      DrainStream(*input.Stream());
    }
    throw;
  }
  if (merger.Rows() == 0 && merger.Skipped() == 0) {
    throw Failure(kExitBadInput,
                  AtLocation(name, header.m_nLine, 0,
                             "empty input: a header and no rows"));
  }
  const Decimal unit = options.m_tickSize ? *options.m_tickSize
                                          : PowerOfTenUnit(merger.PriceScale());
  if (parallel.m_pWidestBar != nullptr) {
    *parallel.m_pWidestBar = merger.WidestBar(merger.PriceScale());
  }
  bool bAdded = false;
  if (!bRouted) {
    // One profile: the bundle of everything, if any row was taken.
    CHostProfile levels;
    SideProfiles sideLevels;
    for (const std::unique_ptr<MergedBundle> &total : merger.Totals()) {
      AppendLevels(total->m_levels, levels, &sideLevels);
    }
    bAdded = builder.AddReadLevels(levels.Levels(), unit, merger.VolumeRead(),
                                   merger.VolumeTextDecimals(),
                                   merger.Skipped(), merger.Messages(),
                                   merger.HasSides() ? &sideLevels : nullptr);
  } else {
    std::vector<RoutedLevels> routed;
    routed.reserve(merger.Totals().size());
    for (std::unique_ptr<MergedBundle> &total : merger.Totals()) {
      RoutedLevels one;
      one.m_symbol = std::move(total->m_symbol);
      one.m_session = std::move(total->m_session);
      one.m_pLevels = std::make_unique<CHostProfile>();
      if (merger.HasSides()) {
        one.m_pSides = std::make_unique<SideProfiles>();
      }
      AppendLevels(total->m_levels, *one.m_pLevels, one.m_pSides.get());
      total->m_levels = RangeLevels{};
      one.m_dVolumeRead = total->m_volume.Value();
      one.m_nVolumeDecimals = total->m_nVolumeTextDecimals;
      one.m_prices = total->m_prices;
      one.m_pPeriods = std::move(total->m_periods);
      if (!total->m_steps.Empty()) {
        one.m_pSteps =
            std::make_unique<DevelopingSteps>(std::move(total->m_steps));
      }
      routed.push_back(std::move(one));
    }
    bAdded = builder.AddRoutedLevels(routed, unit, merger.VolumeRead(),
                                     merger.VolumeTextDecimals(),
                                     merger.Skipped(), merger.Messages(),
                                     &merger.BarTimes(), columns.IsBars());
  }
  if (!bAdded) {
    if (input.Rereadable()) {
      return ParallelRead::kReadAgainPlain;
    }
    throw Failure(kExitBadInput,
                  fmt::format("{}: its prices, in steps of {}, take the prices "
                              "read so far out of range; give --tick-size",
                              name, FormatDecimal(unit)));
  }
  return ParallelRead::kDone;
}

ParallelRead
ReadSpreadCsvInParallel(ProfileBuilder &builder, const BuildOptions &options,
                        const OpenedInput &input, const std::string &name,
                        const ParallelReadOptions &parallel,
                        const std::function<void(std::int64_t)> &progress) {
  int nLowest = 0;
  int nHighest = 0;
  if (input.Mapped() == nullptr || options.m_tickSize ||
      builder.PriceExtremes(nLowest, nHighest)) {
    return ParallelRead::kReadAgainPlain;
  }
  // The first pass reads the bars as bars stored at their close, which
  // checks every row as spreading does but for the span of a bar, and
  // refines the unit as the plain reader does.
  BuildOptions unitOptions = options;
  unitOptions.m_bSpread = false;
  unitOptions.m_barPrice = BarPrice::kClose;
  CHostProfile scratch;
  ProfileBuilder finder(unitOptions, scratch);
  std::int64_t nWidest = 0;
  ParallelReadOptions first = parallel;
  first.m_pWidestBar = &nWidest;
  try {
    if (ReadCsvInParallel(finder, unitOptions, input, name, first,
                          [](std::int64_t) {}) != ParallelRead::kDone) {
      return ParallelRead::kReadAgainPlain;
    }
  } catch (const Failure &failure) {
    if (failure.Status() == kExitBadInput) {
      return ParallelRead::kReadAgainPlain;
    }
    throw;
  }
  if (nWidest >= kMaxSpreadTicks) {
    return ParallelRead::kReadAgainPlain;
  }
  BuildOptions spreadOptions = options;
  spreadOptions.m_tickSize = finder.Unit();
  ParallelReadOptions second = parallel;
  second.m_pWidestBar = nullptr;
  second.m_bUnitFound = true;
  return ReadCsvInParallel(builder, spreadOptions, input, name, second,
                           progress);
}

} // namespace cli
} // namespace volprofile
