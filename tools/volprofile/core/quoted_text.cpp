// Bounded, escaped input text for messages.
#include "quoted_text.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace volprofile {
namespace cli {

namespace {

// Up to nMost characters of text (all with a negative nMost), then "..."
// when there are more, escaped: see Printable; bKeepLineFeeds passes "\n".
std::string Escaped(std::string_view text, int nMost, bool bKeepLineFeeds) {
  const auto *pBytes = reinterpret_cast<const std::uint8_t *>(text.data());
  // Offsets within a text that a message shows never reach 2^31: the
  // search stops after kShownCharacters characters of at most 4 bytes, and
  // a whole message is far shorter.
  const std::int32_t nLength = text.size() > INT32_MAX
                                   ? INT32_MAX
                                   : static_cast<std::int32_t>(text.size());
  std::string shown;
  std::int32_t i = 0;
  for (int nShown = 0; i < nLength; ++nShown) {
    if (nShown == nMost) {
      return shown + "...";
    }
    const std::int32_t nStart = i;
    UChar32 c = 0;
    U8_NEXT(pBytes, i, nLength, c);
    const bool bControl = (c < 0x20 && !(bKeepLineFeeds && c == '\n')) ||
                          (c >= 0x7f && c < 0xa0);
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

} // namespace

std::string Printable(std::string_view text) {
  return Escaped(text, kShownCharacters, false);
}

std::string Quoted(std::string_view text) {
  return "\"" + Printable(text) + "\"";
}

std::string TerminalText(std::string_view text) {
  return Escaped(text, -1, true);
}

} // namespace cli
} // namespace volprofile
