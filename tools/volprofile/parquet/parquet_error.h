#ifndef VOLPROFILE_TOOLS_PARQUET_PARQUET_ERROR_H
#define VOLPROFILE_TOOLS_PARQUET_PARQUET_ERROR_H

#include <stdexcept>
#include <string>

namespace volprofile {
namespace cli {
namespace parquet {

// Why a Parquet file cannot be read: damaged, cut short, or using a feature
// this reader does not take (named in the message). Thrown inside the
// decoder only; ParquetFile turns it into the tool's Failure, naming the file.
class ParquetError : public std::runtime_error {
public:
  explicit ParquetError(const std::string &message)
      : std::runtime_error(message) {}
};

[[noreturn]] void Refuse(const std::string &message);

} // namespace parquet
} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_PARQUET_PARQUET_ERROR_H
