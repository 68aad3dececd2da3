#ifndef VOLPROFILE_TOOLS_CORE_REPLAYED_INPUT_H
#define VOLPROFILE_TOOLS_CORE_REPLAYED_INPUT_H

#include "input_source.h"

#include <cstdio>
#include <exception>
#include <string>

namespace volprofile {
namespace cli {

// A stream whose first bytes another reader has already taken, given back
// whole as a C stream: `prefix` (those bytes, or text that stands for them
// line for line) and then the rest of `rest`. For a reader that looked at a
// stream's header and finds that ProfileBuilder::ReadCsv must read it.
class ReplayedInput {
public:
  ReplayedInput(std::string prefix, ByteStream &rest)
      : m_prefix(std::move(prefix)), m_rest(rest) {}
  ReplayedInput(const ReplayedInput &) = delete;
  ReplayedInput &operator=(const ReplayedInput &) = delete;

  // The bytes as a C stream (closed with std::fclose, before this object
  // goes); null when out of memory. A failure of `rest` is a read error of
  // the C stream, kept for Failure().
  std::FILE *AsFile();
  std::exception_ptr Failure() const { return m_failure; }

private:
  std::string m_prefix;
  std::size_t m_nPrefixUsed = 0;
  ByteStream &m_rest;
  std::exception_ptr m_failure;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_REPLAYED_INPUT_H
