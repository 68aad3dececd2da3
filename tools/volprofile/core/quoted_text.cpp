// Bounded, escaped input text for messages.
#include "quoted_text.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace volprofile {
namespace cli {

std::string Printable(std::string_view text) {
  const auto *pBytes = reinterpret_cast<const std::uint8_t *>(text.data());
  // Offsets within a text that a message shows never reach 2^31: the
  // search stops after kShownCharacters characters of at most 4 bytes.
  const std::int32_t nLength = text.size() > INT32_MAX
                                   ? INT32_MAX
                                   : static_cast<std::int32_t>(text.size());
  std::string shown;
  std::int32_t i = 0;
  for (int nShown = 0; i < nLength; ++nShown) {
    if (nShown == kShownCharacters) {
      return shown + "...";
    }
    const std::int32_t nStart = i;
    UChar32 c = 0;
    U8_NEXT(pBytes, i, nLength, c);
    const bool bControl = c < 0x20 || (c >= 0x7f && c < 0xa0);
    if (c >= 0 && !bControl) {
      shown.append(text.substr(static_cast<std::size_t>(nStart),
                               static_cast<std::size_t>(i - nStart)));
      continue;
    }
    // A control character, or the bytes of a sequence that is not UTF-8
    // (U8_NEXT steps over at most the bytes that began it): each as \xNN.
    const std::int32_t nEnd = c >= 0 ? i : nStart + 1;
    for (std::int32_t k = nStart; k < nEnd; ++k) {
      shown += fmt::format("\\x{:02x}", pBytes[k]);
    }
    i = nEnd;
  }
  return shown;
}

std::string Quoted(std::string_view text) {
  return "\"" + Printable(text) + "\"";
}

} // namespace cli
} // namespace volprofile
