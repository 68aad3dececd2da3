// Reads arbitrary bytes as a Parquet file with the command-line host's
// Parquet reader, under small page limits so that each input stays quick.
// The reader must either give its rows' text or refuse the file with its own
// Failure; nothing else may escape, no byte outside the input may be read,
// and every line it gives must hold the header's number of fields (a field
// with a comma is quoted, so a stray field count means a misread value).
#include "fuzz_support.h"

#include <failure.h>
#include <parquet_input.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The fields of one line of the reader's text, quotes respected.
std::size_t CountFields(const std::string &line) {
  std::size_t nFields = 1;
  bool bQuoted = false;
  for (char c : line) {
    if (c == '"') {
      bQuoted = !bQuoted;
    } else if (c == ',' && !bQuoted) {
      ++nFields;
    }
  }
  return nFields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  // A copy of its own, so that the sanitizers see a read past its end.
  const std::vector<char> bytes(data, data + size);
  if (!volprofile::cli::IsParquetFile(bytes.data(), bytes.size())) {
    return 0;
  }
  volprofile::cli::parquet::PageLimits limits;
  limits.m_nMaxPageBytes = std::size_t{1} << 20;
  limits.m_nMaxPageValues = 4096;
  try {
    std::unique_ptr<volprofile::cli::ByteStream> stream =
        volprofile::cli::OpenParquetText(bytes.data(), bytes.size(), "fuzz",
                                         limits);
    std::string text;
    char buffer[4096];
    for (;;) {
      const std::size_t n = stream->Read(buffer, sizeof buffer);
      if (n == 0) {
        break;
      }
      text.append(buffer, n);
      VP_FUZZ_CHECK(text.size() < (std::size_t{64} << 20));
    }
    VP_FUZZ_CHECK(!text.empty() && text.back() == '\n');
    std::size_t nStart = 0;
    std::size_t nHeaderFields = 0;
    while (nStart < text.size()) {
      const std::size_t nEnd = text.find('\n', nStart);
      const std::size_t nFields =
          CountFields(text.substr(nStart, nEnd - nStart));
      if (nStart == 0) {
        nHeaderFields = nFields;
      } else {
        VP_FUZZ_CHECK(nFields == nHeaderFields);
      }
      nStart = nEnd + 1;
    }
  } catch (const volprofile::cli::Failure &failure) {
    VP_FUZZ_CHECK(failure.Status() == volprofile::cli::kExitBadInput);
  }
  return 0;
}
