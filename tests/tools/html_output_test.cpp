#include "html_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace volprofile::cli;

namespace {

std::size_t Count(const std::string &text, const std::string &part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// The text of the page's data element.
std::string DataOf(const std::string &page) {
  const std::string open = "<script type=\"application/json\" id=\"volprofile-data\">";
  const std::size_t nFrom = page.find(open);
  EXPECT_NE(nFrom, std::string::npos);
  const std::size_t nStart = nFrom + open.size();
  return page.substr(nStart, page.find("</script>", nStart) - nStart);
}

const char *const kHostile = "</script><img src=x onerror=alert(1)><!--";

TEST(JsonForScriptElement, EscapesWhatCouldEndTheElementAndReadsBackTheSame) {
  struct Case {
    std::string json;
    std::string safe;
  };
  const Case cases[] = {
      {R"({"t": "</script>"})", R"({"t": "\u003c/script\u003e"})"},
      {R"({"t": "<!--x-->"})", R"({"t": "\u003c!--x--\u003e"})"},
      {R"({"t": "a&b"})", R"({"t": "a\u0026b"})"},
      {"{\"t\": \"a\xE2\x80\xA8" "b\xE2\x80\xA9\"}", R"({"t": "a\u2028b\u2029"})"},
      // Other characters of three UTF-8 bytes from E2 80 stay as they are.
      {"{\"t\": \"\xE2\x80\x94\xE2\x80\"}", "{\"t\": \"\xE2\x80\x94\xE2\x80\"}"},
      {R"({"price": 27.30, "v": [1, 2]})", R"({"price": 27.30, "v": [1, 2]})"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(JsonForScriptElement(c.json), c.safe) << c.json;
  }
  nlohmann::json doc = {{"title", kHostile},
                        {"sessions", {{{"name", "a\xE2\x80\xA8<b>&amp;"}}}}};
  const std::string json = doc.dump();
  const std::string safe = JsonForScriptElement(json);
  EXPECT_EQ(safe.find_first_of("<>&"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(safe), doc);
}

TEST(RenderHtml, PutsTheTitleEscapedAndTheDataReadableAtTheirPlaces) {
  const nlohmann::json doc = {{"title", kHostile}, {"levels", nlohmann::json::array()}};
  // The marks' own text in the inputs stays text: nothing is filled in twice.
  const std::string title = std::string(kHostile) + " @VOLPROFILE_DATA@ & 'x'";
  const std::string page = RenderHtml(doc.dump(), title);
  EXPECT_NE(page.find("<title>&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;"
                      "&lt;!-- @VOLPROFILE_DATA@ &amp; &apos;x&apos;</title>"),
            std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(DataOf(page)), doc);
  // The page's own two scripts, and no element or comment from the inputs.
  EXPECT_EQ(Count(page, "<script"), 2u);
  EXPECT_EQ(Count(page, "</script>"), 2u);
  EXPECT_EQ(Count(page, "<img"), 0u);
  EXPECT_EQ(Count(page, "<!--"), 0u);
  EXPECT_EQ(Count(page, "@VOLPROFILE_TITLE@"), 0u);
  EXPECT_EQ(Count(page, "@VOLPROFILE_DATA@"), 1u); // the title's
  // The policy comes before anything it governs and allows scripts and
  // styles only by hash.
  const std::size_t nPolicy = page.find("http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(nPolicy, std::string::npos);
  EXPECT_LT(nPolicy, page.find("<style"));
  EXPECT_NE(page.find("default-src 'none'; script-src 'sha256-"), std::string::npos);
  EXPECT_EQ(Count(page, "unsafe-inline"), 0u);
}

TEST(RenderHtml, ReplacesBadUtf8InTheTitle) {
  const std::string page = RenderHtml("{}", "a\xFF" "b");
  EXPECT_NE(page.find("<title>a\xEF\xBF\xBD" "b</title>"), std::string::npos);
}

} // namespace
