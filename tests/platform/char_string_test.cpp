/*
 * Checks the CString text type by itself: what a default string reads as, how Format rebuilds the
 * content, how the comparison operators treat C strings on either side, and whether copies are
 * independent. Each test builds its own strings and shares no state, so they can run in any order.
 * A null C string counts as empty text when constructing, comparing and assigning.
 */
#include <volprofile/volprofile.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CString, DefaultIsEmpty) {
  const CString text;
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text.GetLength(), 0);
  ASSERT_NE(text.GetString(), nullptr);
  EXPECT_STREQ(text.GetString(), "");
  EXPECT_STREQ(static_cast<const char *>(text), "");
  EXPECT_TRUE(text == "");
  EXPECT_TRUE(text == CString(nullptr));
}

TEST(CString, FormatReplacesTheContent) {
  CString text("old content that is longer");
  // The pieces take 3, 3, 4 and 1 characters plus three bars, 14 in all. The old text had 26, so a
  // tail left behind would show.
  text.Format("%d|%s|%.2f|%c", -42, "abc", 2.5, 'x');
  EXPECT_STREQ(text.GetString(), "-42|abc|2.50|x");
  EXPECT_EQ(text.GetLength(), 14);
  EXPECT_FALSE(text.IsEmpty());

  text.Format("%s", "");
  EXPECT_TRUE(text.IsEmpty());
}

TEST(CString, FormatProducesLongText) {
  const std::string expected(5000, 'z');
  CString text;
  text.Format("[%s]", expected.c_str());
  EXPECT_EQ(text.GetLength(), 5002);
  EXPECT_EQ(std::string(text.GetString()), "[" + expected + "]");
}

TEST(CString, FormatMayReadItsOwnContent) {
  CString text("abc");
  // Both arguments point into the buffer being replaced, so the new text must be complete before
  // the old one is given up.
  text.Format("%s-%s", static_cast<const char *>(text), text.GetString());
  EXPECT_EQ(text, "abc-abc");
}

TEST(CString, Comparisons) {
  const CString abc("abc");
  const CString abc2("abc");
  const CString abd("abd");
  const CString empty;

  struct Case {
    const char *right;
    bool equal;
  };
  const Case cases[] = {{"abc", true},   {"abd", false}, {"ab", false},
                        {"abcd", false}, {"", false},    {nullptr, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.right == nullptr ? "(null)" : c.right);
    EXPECT_EQ(abc == c.right, c.equal);
    EXPECT_EQ(c.right == abc, c.equal);
    EXPECT_EQ(abc != c.right, !c.equal);
    EXPECT_EQ(c.right != abc, !c.equal);
  }

  EXPECT_TRUE(abc == abc2);
  EXPECT_FALSE(abc != abc2);
  EXPECT_FALSE(abc == abd);
  EXPECT_TRUE(abc != abd);
  EXPECT_TRUE(empty == CString(""));
  EXPECT_TRUE(empty != abc);
}

TEST(CString, CopiesAreIndependent) {
  CString original("price");
  CString copy(original);
  CString assigned;
  assigned = original;
  original.Format("%d", 7);
  EXPECT_EQ(copy, "price");
  EXPECT_EQ(assigned, "price");
  EXPECT_EQ(original, "7");

  // Going through a reference makes this a self-assignment that compilers do not warn about.
  const CString &alias = assigned;
  assigned = alias;
  EXPECT_EQ(assigned, "price");
  assigned = static_cast<const char *>(nullptr);
  EXPECT_TRUE(assigned.IsEmpty());
}

} // namespace
