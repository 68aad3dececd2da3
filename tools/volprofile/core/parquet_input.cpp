#include "parquet_input.h"

#include "failure.h"
#include "parquet_error.h"

#include <fmt/format.h>

#include <cstring>
#include <optional>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

constexpr char kMagic[] = "PAR1";
constexpr std::size_t kMagicSize = 4;

class ParquetTextStream : public ByteStream {
public:
  ParquetTextStream(const char *pData, std::size_t nSize, std::string name,
                    const parquet::PageLimits &limits)
      : m_pFile(reinterpret_cast<const std::uint8_t *>(pData)), m_nSize(nSize),
        m_name(std::move(name)), m_limits(limits) {
    Guarded([&] {
      ReadFooter();
      for (std::size_t c = 0; c < m_meta.m_columns.size(); ++c) {
        if (m_meta.m_columns[c].m_kind != parquet::ValueKind::kUnsupported) {
          m_read.push_back(c);
        }
      }
      for (std::size_t i = 0; i < m_read.size(); ++i) {
        AppendField(m_meta.m_columns[m_read[i]].m_name, i);
      }
      m_line += '\n';
    });
  }

  std::size_t Read(char *pOut, std::size_t nMax) override {
    std::size_t nDone = 0;
    while (nDone < nMax) {
      if (m_nLinePos == m_line.size()) {
        m_line.clear();
        m_nLinePos = 0;
        if (!Guarded([&] { return NextLine(); })) {
          break;
        }
      }
      const std::size_t n = std::min(nMax - nDone, m_line.size() - m_nLinePos);
      std::memcpy(pOut + nDone, m_line.data() + m_nLinePos, n);
      m_nLinePos += n;
      nDone += n;
    }
    return nDone;
  }

private:
  template <typename Step> auto Guarded(Step &&step) -> decltype(step()) {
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

  void AppendField(std::string_view text, std::size_t nIndex) {
    if (nIndex > 0) {
      m_line += ',';
    }
    if (text.find_first_of("\r\n") != std::string_view::npos) {
      parquet::Refuse(fmt::format("a text of column {} (or its name) holds a "
                                  "line break, which is not supported",
                                  m_meta.m_columns[m_read[nIndex]].m_name));
    }
    if (text.find_first_of(",\"") == std::string_view::npos) {
      m_line += text;
      return;
    }
    m_line += '"';
    for (char c : text) {
      if (c == '"') {
        m_line += '"';
      }
      m_line += c;
    }
    m_line += '"';
  }

  // The next row's line, opening the next row group when one is done;
  // false after the last.
  bool NextLine() {
    while (m_nRowsLeft == 0) {
      if (m_nGroup == m_meta.m_rowGroups.size()) {
        return false;
      }
      const parquet::RowGroupMeta &group = m_meta.m_rowGroups[m_nGroup++];
      m_cursors.clear();
      for (std::size_t c : m_read) {
        if (group.m_columns[c].m_nValues != group.m_nRows) {
          parquet::Refuse(fmt::format("row group {} is damaged: column {} "
                                      "holds {} values for {} rows",
                                      m_nGroup, m_meta.m_columns[c].m_name,
                                      group.m_columns[c].m_nValues,
                                      group.m_nRows));
        }
        m_cursors.emplace_back(m_pFile, m_nSize, group.m_columns[c],
                               m_meta.m_columns[c], m_limits);
      }
      m_nRowsLeft = group.m_nRows;
    }
    --m_nRowsLeft;
    std::string_view text;
    bool bNull = false;
    for (std::size_t i = 0; i < m_cursors.size(); ++i) {
      m_cursors[i].Next(text, bNull);
      AppendField(text, i);
    }
    m_line += '\n';
    return true;
  }

  const std::uint8_t *m_pFile;
  std::size_t m_nSize;
  std::string m_name;
  parquet::PageLimits m_limits;
  parquet::FileMeta m_meta;
  std::vector<std::size_t> m_read; // the columns written, in schema order
  std::vector<parquet::ColumnCursor> m_cursors;
  std::size_t m_nGroup = 0; // the row groups opened
  std::int64_t m_nRowsLeft = 0;
  std::string m_line;
  std::size_t m_nLinePos = 0;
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
                                            const parquet::PageLimits &limits) {
  if (!IsParquetFile(pData, nSize)) {
    throw Failure(kExitBadInput,
                  fmt::format("{}: is not a Parquet file", name));
  }
  return std::make_unique<ParquetTextStream>(pData, nSize, name, limits);
}

} // namespace cli
} // namespace volprofile
