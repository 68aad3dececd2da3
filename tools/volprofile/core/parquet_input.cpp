#include "parquet_input.h"

#include "failure.h"
#include "parquet_error.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

constexpr char kMagic[] = "PAR1";
constexpr std::size_t kMagicSize = 4;

// The rows of a file's row groups as text, made by worker threads a few row
// groups ahead of the reader and handed out in file order. A row group's
// failure reaches the reader when it gets to that row group, so the first
// failure in file order is the one reported, at any thread count.
class ParquetTextStream : public ByteStream {
public:
  ParquetTextStream(const char *pData, std::size_t nSize, std::string name,
                    const parquet::PageLimits &limits, int nThreads,
                    const PartitionValues &partitions)
      : m_pFile(reinterpret_cast<const std::uint8_t *>(pData)), m_nSize(nSize),
        m_name(std::move(name)), m_limits(limits) {
    Guarded([&] {
      ReadFooter();
      for (std::size_t c = 0; c < m_meta.m_columns.size(); ++c) {
        const parquet::ColumnSchema &column = m_meta.m_columns[c];
        if (column.m_kind != parquet::ValueKind::kUnsupported) {
          m_read.push_back(c);
          // Only texts may hold a delimiter, a quote or a line break.
          m_quoted.push_back(
              column.m_kind != parquet::ValueKind::kDecimal &&
              (column.m_type == parquet::PhysicalType::kByteArray ||
               column.m_type == parquet::PhysicalType::kFixedLenByteArray));
        }
      }
      for (std::size_t i = 0; i < m_read.size(); ++i) {
        AppendField(m_meta.m_columns[m_read[i]].m_name, i, true, m_text);
      }
      // A partition's value ends every row, unless the file has a column
      // of its name.
      for (const auto &partition : partitions) {
        const bool bOwn = std::any_of(
            m_meta.m_columns.begin(), m_meta.m_columns.end(),
            [&](const parquet::ColumnSchema &column) {
              return column.m_name == partition.first;
            });
        if (!bOwn) {
          AppendConstant(partition.first, m_text);
          AppendConstant(partition.second, m_rowEnd);
        }
      }
      m_text += '\n';
      m_rowEnd += '\n';
    });
    m_slots.resize(m_meta.m_rowGroups.size());
    // A row group ahead for each thread, and one more: the reader takes the
    // next one while the threads make those after it.
    m_nAhead = static_cast<std::size_t>(std::max(1, nThreads)) + 1;
    if (nThreads > 1) {
      try {
        for (int i = 0; i < nThreads; ++i) {
          m_workers.emplace_back([this] { Work(); });
        }
      } catch (const std::system_error &) {
        // Fewer threads than asked (none: the reader makes each row group
        // itself when it gets to it).
      }
    }
  }

  ~ParquetTextStream() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
    }
    m_changed.notify_all();
    for (std::thread &worker : m_workers) {
      worker.join();
    }
  }

  std::size_t Read(char *pOut, std::size_t nMax) override {
    std::size_t nDone = 0;
    while (nDone < nMax) {
      if (m_nTextPos == m_text.size()) {
        if (!NextText()) {
          break;
        }
        continue;
      }
      const std::size_t n = std::min(nMax - nDone, m_text.size() - m_nTextPos);
      std::memcpy(pOut + nDone, m_text.data() + m_nTextPos, n);
      m_nTextPos += n;
      nDone += n;
    }
    return nDone;
  }

private:
  struct Slot {
    bool m_bStarted = false;
    bool m_bDone = false;
    std::string m_text;
    std::exception_ptr m_failure;
  };

  template <typename Step> auto Guarded(Step &&step) const -> decltype(step()) {
    try {
      return step();
    } catch (const parquet::ParquetError &error) {
      throw Failure(kExitBadInput, fmt::format("{}: {}", m_name, error.what()));
    }
  }

  void ReadFooter() {
    const std::uint8_t *pTail = m_pFile + m_nSize - 8;
    const std::uint32_t nFooter =
        static_cast<std::uint32_t>(pTail[0]) |
        static_cast<std::uint32_t>(pTail[1]) << 8 |
        static_cast<std::uint32_t>(pTail[2]) << 16 |
        static_cast<std::uint32_t>(pTail[3]) << 24;
    if (nFooter > m_nSize - 8 - kMagicSize) {
      parquet::Refuse("its footer is longer than the file");
    }
    const std::uint8_t *pFooter = pTail - nFooter;
    m_meta = parquet::DecodeFileMeta(
        pFooter, nFooter, static_cast<std::uint64_t>(pFooter - m_pFile));
  }

  void AppendField(std::string_view text, std::size_t nIndex, bool bQuoted,
                   std::string &out) const {
    if (nIndex > 0) {
      out += ',';
    }
    if (!bQuoted ||
        text.find_first_of(",\"\r\n") == std::string_view::npos) {
      out += text;
      return;
    }
    if (text.find_first_of("\r\n") != std::string_view::npos) {
      parquet::Refuse(fmt::format("a text of column {} (or its name) holds a "
                                  "line break, which is not supported",
                                  m_meta.m_columns[m_read[nIndex]].m_name));
    }
    out += '"';
    for (char c : text) {
      if (c == '"') {
        out += '"';
      }
      out += c;
    }
    out += '"';
  }

  // A partition's name or value as one more field.
  void AppendConstant(const std::string &text, std::string &out) const {
    if (text.find_first_of("\r\n") != std::string::npos) {
      parquet::Refuse(fmt::format("a partition folder's name or value holds "
                                  "a line break: {}",
                                  text));
    }
    if (!out.empty() || !m_read.empty()) {
      out += ',';
    }
    if (text.find_first_of(",\"") == std::string::npos) {
      out += text;
      return;
    }
    out += '"';
    for (char c : text) {
      if (c == '"') {
        out += '"';
      }
      out += c;
    }
    out += '"';
  }

  // Appends the lines of row group g's rows to `out`.
  void GroupText(std::size_t g, std::string &out) const {
    const parquet::RowGroupMeta &group = m_meta.m_rowGroups[g];
    std::vector<parquet::ColumnCursor> cursors;
    cursors.reserve(m_read.size());
    for (std::size_t c : m_read) {
      if (group.m_columns[c].m_nValues != group.m_nRows) {
        parquet::Refuse(fmt::format("row group {} is damaged: column {} "
                                    "holds {} values for {} rows",
                                    g + 1, m_meta.m_columns[c].m_name,
                                    group.m_columns[c].m_nValues,
                                    group.m_nRows));
      }
      cursors.emplace_back(m_pFile, m_nSize, group.m_columns[c],
                           m_meta.m_columns[c], m_limits);
    }
    std::string_view text;
    bool bNull = false;
    for (std::int64_t nRow = 0; nRow < group.m_nRows; ++nRow) {
      for (std::size_t i = 0; i < cursors.size(); ++i) {
        cursors[i].Next(text, bNull);
        AppendField(text, i, m_quoted[i], out);
      }
      out += m_rowEnd;
    }
  }

  void Make(std::size_t g, Slot &slot) const {
    try {
      Guarded([&] { GroupText(g, slot.m_text); });
    } catch (...) {
      slot.m_failure = std::current_exception();
    }
  }

  // A worker: makes the next row group not yet started, within m_nAhead of
  // the reader's.
  void Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [&] {
        return m_bStop || m_nNextStart == m_slots.size() ||
               m_nNextStart < m_nGroup + m_nAhead;
      });
      if (m_bStop || m_nNextStart == m_slots.size()) {
        return;
      }
      const std::size_t g = m_nNextStart++;
      Slot &slot = m_slots[g];
      slot.m_bStarted = true;
      lock.unlock();
      Make(g, slot);
      lock.lock();
      slot.m_bDone = true;
      m_changed.notify_all();
    }
  }

  // Moves on to the next row group's text; false after the last.
  bool NextText() {
    if (m_nGroup == m_slots.size()) {
      return false;
    }
    const std::size_t g = m_nGroup;
    Slot &slot = m_slots[g];
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (!slot.m_bStarted && (m_workers.empty() || m_nNextStart == g)) {
        // Made here: no workers, or none has taken it yet.
        slot.m_bStarted = true;
        m_nNextStart = std::max(m_nNextStart, g + 1);
        lock.unlock();
        Make(g, slot);
        lock.lock();
        slot.m_bDone = true;
      }
      m_changed.wait(lock, [&] { return slot.m_bDone; });
    }
    if (slot.m_failure) {
      std::rethrow_exception(slot.m_failure);
    }
    m_text.swap(slot.m_text);
    std::string().swap(slot.m_text);
    m_nTextPos = 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_nGroup;
    }
    m_changed.notify_all();
    return true;
  }

  const std::uint8_t *m_pFile;
  std::size_t m_nSize;
  std::string m_name;
  parquet::PageLimits m_limits;
  parquet::FileMeta m_meta;
  std::vector<std::size_t> m_read; // the columns written, in schema order
  std::vector<bool> m_quoted;      // whether each may need quotes
  std::string m_rowEnd;            // the partitions' values and a line end
  std::string m_text;              // being read: the header, a row group's
  std::size_t m_nTextPos = 0;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Slot> m_slots;   // one a row group
  std::size_t m_nGroup = 0;    // the row group the reader takes next
  std::size_t m_nNextStart = 0; // the first row group not yet started
  std::size_t m_nAhead = 1;
  bool m_bStop = false;
  std::vector<std::thread> m_workers;
};

} // namespace

bool IsParquetFile(const char *pData, std::size_t nSize) {
  return nSize >= 2 * kMagicSize + 4 &&
         std::memcmp(pData, kMagic, kMagicSize) == 0 &&
         std::memcmp(pData + nSize - kMagicSize, kMagic, kMagicSize) == 0;
}

std::unique_ptr<ByteStream> OpenParquetText(const char *pData,
                                            std::size_t nSize,
                                            const std::string &name,
                                            const parquet::PageLimits &limits,
                                            int nThreads,
                                            const PartitionValues &partitions) {
  if (!IsParquetFile(pData, nSize)) {
    throw Failure(kExitBadInput,
                  fmt::format("{}: is not a Parquet file", name));
  }
  return std::make_unique<ParquetTextStream>(pData, nSize, name, limits,
                                             nThreads, partitions);
}

} // namespace cli
} // namespace volprofile
