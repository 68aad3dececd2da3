/*
 * Checks the three plain records that the arrays store: which values their constructors leave in
 * the fields, and that copying and assigning carry over each field. The records keep what they are
 * given without checking or reordering it. Assignment returns the object itself and must survive
 * being given its own object as the source. The virtual destructors are checked while compiling,
 * so losing one stops the build instead of failing a test.
 */
#include <volprofile/volprofile.h>

#include <gtest/gtest.h>

#include <type_traits>

// Hosts delete records through base pointers and the arrays rely on their
// destructors: each record has a virtual one.
static_assert(std::has_virtual_destructor<CSession>::value, "");
static_assert(std::has_virtual_destructor<CNode>::value, "");
static_assert(std::has_virtual_destructor<CVolIndex>::value, "");

namespace {

// `session` is built by the constructor under test; the other fields hold the values expected in
// it.
struct SessionCase {
  const char *name;
  CSession session;
  int price, high, low;
  double volume;
};

TEST(CSession, ConstructorsStoreTheirFields) {
  // A tick sets price, high and low to the same number. The range form stores its arguments
  // untouched, even a high below the low or a negative volume. The smallest int is written as
  // -2147483647 - 1 because 2147483648 does not fit in an int.
  const SessionCase cases[] = {
      {"default", CSession(), 0, 0, 0, 0.0},
      {"tick", CSession(7, 2.5), 7, 7, 7, 2.5},
      {"range", CSession(5, 6, 4, 10.0), 5, 6, 4, 10.0},
      {"high below low kept", CSession(5, 4, 6, 1.0), 5, 4, 6, 1.0},
      {"price outside range kept", CSession(9, 3, 2, -1.5), 9, 3, 2, -1.5},
      {"negative tick", CSession(-2147483647 - 1, 0.25), -2147483647 - 1,
       -2147483647 - 1, -2147483647 - 1, 0.25},
  };
  for (const SessionCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.session.m_nPrice, c.price);
    EXPECT_EQ(c.session.m_nHigh, c.high);
    EXPECT_EQ(c.session.m_nLow, c.low);
    EXPECT_EQ(c.session.m_dVolume, c.volume);
  }
}

TEST(CSession, CopyAndAssignmentCopyAllFields) {
  const CSession source(5, 6, 4, 10.0);
  CSession copy(source);
  // Starts with values that differ from the source in every field, so a field that assignment
  // skipped would show.
  CSession assigned(1, 1.0);
  CSession &result = (assigned = source);
  EXPECT_EQ(&result, &assigned);
  for (const CSession *s : {&copy, &assigned}) {
    EXPECT_EQ(s->m_nPrice, 5);
    EXPECT_EQ(s->m_nHigh, 6);
    EXPECT_EQ(s->m_nLow, 4);
    EXPECT_EQ(s->m_dVolume, 10.0);
  }
  // Self-assignment through a reference, which compilers do not flag; the fields must keep their
  // values.
  const CSession &alias = assigned;
  assigned = alias;
  EXPECT_EQ(assigned.m_nHigh, 6);
  EXPECT_EQ(assigned.m_dVolume, 10.0);
}

TEST(CNode, DefaultHasNoChildrenAndCopiesCopyBoth) {
  const CNode node;
  // A link of -1 means that there is no child on that side.
  EXPECT_EQ(node.m_nLeft, -1);
  EXPECT_EQ(node.m_nRight, -1);

  CNode linked;
  // The two links differ so that a copy which swapped them, or took one for both, would fail.
  linked.m_nLeft = 3;
  linked.m_nRight = 8;
  const CNode copy(linked);
  CNode assigned;
  CNode &result = (assigned = linked);
  EXPECT_EQ(&result, &assigned);
  EXPECT_EQ(copy.m_nLeft, 3);
  EXPECT_EQ(copy.m_nRight, 8);
  EXPECT_EQ(assigned.m_nLeft, 3);
  EXPECT_EQ(assigned.m_nRight, 8);
  const CNode &alias = assigned;
  assigned = alias;
  EXPECT_EQ(assigned.m_nLeft, 3);
  EXPECT_EQ(assigned.m_nRight, 8);
}

TEST(CVolIndex, ConstructorAndSetDataTakeIndexThenVolume) {
  const CVolIndex none;
  EXPECT_EQ(none.m_nIndex, -1);
  EXPECT_EQ(none.m_dVolume, 0.0);

  // int and double convert to each other, so swapped arguments would still compile: the index
  // would become 12 and the volume 3.0. The fraction in 12.5 makes such a mix-up visible.
  CVolIndex built(3, 12.5);
  CVolIndex set;
  set.SetData(3, 12.5);
  for (const CVolIndex *entry : {&built, &set}) {
    EXPECT_EQ(entry->m_nIndex, 3);
    EXPECT_EQ(entry->m_dVolume, 12.5);
  }

  const CVolIndex copy(built);
  CVolIndex assigned;
  CVolIndex &result = (assigned = built);
  EXPECT_EQ(&result, &assigned);
  EXPECT_EQ(copy.m_nIndex, 3);
  EXPECT_EQ(copy.m_dVolume, 12.5);
  EXPECT_EQ(assigned.m_nIndex, 3);
  EXPECT_EQ(assigned.m_dVolume, 12.5);
  const CVolIndex &alias = assigned;
  assigned = alias;
  EXPECT_EQ(assigned.m_nIndex, 3);
  EXPECT_EQ(assigned.m_dVolume, 12.5);
}

} // namespace
