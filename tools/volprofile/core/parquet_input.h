#ifndef VOLPROFILE_TOOLS_CORE_PARQUET_INPUT_H
#define VOLPROFILE_TOOLS_CORE_PARQUET_INPUT_H

#include "column_cursor.h"
#include "input_source.h"
#include "parquet_metadata.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace volprofile {
namespace cli {

// True when the nSize bytes start and end with Parquet's magic ("PAR1") and
// leave room for a footer between.
bool IsParquetFile(const char *pData, std::size_t nSize);

// A Parquet file's rows as the CSV text that the CSV reader reads: a header
// of the column names, then one line a row, row group after row group, each
// value written as parquet::AppendValueText says and quoted where it holds a
// comma or a quote; a null is an empty field. Columns whose type is not read
// (nested, repeated, or of a logical type without a text) are left out. The
// bytes (a mapped file) must outlive the stream. With nThreads above 1, as
// many threads make the texts of the row groups ahead of the reader (at most
// nThreads + 1 row groups' texts are held at once); where the system starts
// fewer, fewer make them. Throws Failure (bad input, naming the file) when
// the footer cannot be read; Read throws it for a page that cannot be, or a
// text holding a line break, at the first such row group in file order.
// Each of `partitions` (a partitioned store's key=value folders) is one more
// column holding its value in every row, unless the file has a column of
// its name.
using PartitionValues = std::vector<std::pair<std::string, std::string>>;
std::unique_ptr<ByteStream>
OpenParquetText(const char *pData, std::size_t nSize, const std::string &name,
                const parquet::PageLimits &limits = parquet::PageLimits(),
                int nThreads = 1, const PartitionValues &partitions = {});

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_PARQUET_INPUT_H
