#include <volprofile/volprofile.h>

#include <gtest/gtest.h>

TEST(Exceptions, MemoryExceptionIsSharedAndSurvivesDelete) {
  CException *first = nullptr;
  try {
    AfxThrowMemoryException();
  } catch (CException *e) {
    first = e;
  }
  ASSERT_NE(first, nullptr);
  first->Delete();
  try {
    AfxThrowMemoryException();
  } catch (CMemoryException *e) {
    EXPECT_EQ(e, first);
    e->Delete();
  }
}
