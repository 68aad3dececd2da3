// The report page: the page built from output/html/ at build time (style and
// script already inline, its Content-Security-Policy carrying their hashes)
// with the title and the data put in at their two marks.
#include "html_output.h"

#include "html_page_assets.h"
#include "text_escape.h"

#include <string_view>

namespace volprofile {
namespace cli {

namespace {

constexpr std::string_view kTitleMark = "@VOLPROFILE_TITLE@";
constexpr std::string_view kDataMark = "@VOLPROFILE_DATA@";

} // namespace

std::string JsonForScriptElement(const std::string &json) {
  std::string safe;
  safe.reserve(json.size() + json.size() / 16);
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') {
      safe += "\\u003c";
    } else if (c == '>') {
      safe += "\\u003e";
    } else if (c == '&') {
      safe += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      // U+2028 and U+2029 in UTF-8: E2 80 A8 and E2 80 A9.
      safe += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      safe += c;
    }
  }
  return safe;
}

std::string RenderHtml(const std::string &json, const std::string &title) {
  // The marks are searched for in the page as built, never in the text put
  // in, so a title or data holding a mark's text stays as it is.
  const std::string_view page(kHtmlPage, kHtmlPageSize);
  const std::size_t nTitle = page.find(kTitleMark);
  const std::size_t nData = page.find(kDataMark);
  std::string html;
  html.reserve(page.size() + json.size() + title.size() + 64);
  html.append(page.substr(0, nTitle));
  html += XmlEscaped(title);
  html.append(page.substr(nTitle + kTitleMark.size(),
                          nData - nTitle - kTitleMark.size()));
  html += JsonForScriptElement(json);
  html.append(page.substr(nData + kDataMark.size()));
  return html;
}

} // namespace cli
} // namespace volprofile
