/*
 * Checks how the AfxThrow functions raise exceptions as pointers, what those carry, and who frees
 * them. CaughtFrom turns a raise into a CException pointer, which the test examines and then
 * releases with Delete. Invalid-argument and archive exceptions are new objects for each raise,
 * while the memory exception is one shared object that outlives its Delete. The global operator
 * new and delete are replaced here for the whole test program, so that g_newCalls can show whether
 * a raise allocates.
 */
#include <volprofile/volprofile.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every operator new of this test program is counted, so that a test can show
// that raising the memory exception asks for no memory.
namespace {
// Atomic because operator new may be called from more than one thread. It only goes up, so a test
// compares two readings rather than expecting a fixed value.
std::atomic<long> g_newCalls{0};
} // namespace

// malloc(0) may return null, which would look like a failure here, so a request for zero bytes is
// made as one byte.
void *operator new(std::size_t bytes) {
  ++g_newCalls;
  if (void *block = std::malloc(bytes == 0 ? 1 : bytes)) {
    return block;
  }
  throw std::bad_alloc();
}
// The nothrow form reports failure by returning null, so the result of malloc is passed on as it
// is.
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
  ++g_newCalls;
  return std::malloc(bytes == 0 ? 1 : bytes);
}
// Blocks come from malloc in both forms of new above, so each form of delete has to hand them to
// free.
void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept {
  std::free(block);
}

namespace {

// Calls `raise` and hands back what it threw as a CException*.
template <class Raise> CException *CaughtFrom(Raise raise) {
  // The caught exception is not deleted here: the caller takes it over and must call Delete. A
  // raise that throws nothing gives null, and a throw of any other type passes through.
  try {
    raise();
  } catch (CException *e) {
    return e;
  }
  return nullptr;
}

TEST(Exceptions, EachRaisingFunctionThrowsItsOwnKind) {
  CException *invalid = CaughtFrom([] { AfxThrowInvalidArgException(); });
  CException *memory = CaughtFrom([] { AfxThrowMemoryException(); });
  CException *archive = CaughtFrom(
      [] { AfxThrowArchiveException(CArchiveException::endOfFile); });
  ASSERT_NE(invalid, nullptr);
  ASSERT_NE(memory, nullptr);
  ASSERT_NE(archive, nullptr);

  // Each exception is tested against the other two kinds as well, so one class serving for all
  // three, or a kind derived from another, would fail.
  EXPECT_NE(dynamic_cast<CInvalidArgException *>(invalid), nullptr);
  EXPECT_EQ(dynamic_cast<CMemoryException *>(invalid), nullptr);
  EXPECT_EQ(dynamic_cast<CArchiveException *>(invalid), nullptr);

  EXPECT_NE(dynamic_cast<CMemoryException *>(memory), nullptr);
  EXPECT_EQ(dynamic_cast<CInvalidArgException *>(memory), nullptr);
  EXPECT_EQ(dynamic_cast<CArchiveException *>(memory), nullptr);

  EXPECT_NE(dynamic_cast<CArchiveException *>(archive), nullptr);
  EXPECT_EQ(dynamic_cast<CInvalidArgException *>(archive), nullptr);
  EXPECT_EQ(dynamic_cast<CMemoryException *>(archive), nullptr);

  // All of them are CObjects too.
  EXPECT_TRUE(invalid->IsKindOf(&CObject::classCObject));
  EXPECT_NE(dynamic_cast<CObject *>(archive), nullptr);

  invalid->Delete();
  memory->Delete();
  archive->Delete();
}

TEST(Exceptions, KindsCanBeCaughtByTheirOwnPointerType) {
  // Without the flag, a call that threw nothing would skip the handler and its checks, and the
  // test would still pass.
  bool caught = false;
  try {
    AfxThrowInvalidArgException();
  } catch (CInvalidArgException *e) {
    caught = true;
    e->Delete();
  }
  EXPECT_TRUE(caught);

  caught = false;
  try {
    AfxThrowArchiveException(CArchiveException::endOfFile, "levels.vpa");
  } catch (CArchiveException *e) {
    caught = true;
    EXPECT_EQ(e->m_cause, 3);
    EXPECT_EQ(e->m_strFileName, "levels.vpa");
    e->Delete();
  }
  EXPECT_TRUE(caught);
}

TEST(Exceptions, ArchiveExceptionCarriesCauseAndName) {
  EXPECT_EQ(CArchiveException::endOfFile, 3);

  CException *named = CaughtFrom([] { AfxThrowArchiveException(7, "a.bin"); });
  auto *namedArchive = dynamic_cast<CArchiveException *>(named);
  ASSERT_NE(namedArchive, nullptr);
  EXPECT_EQ(namedArchive->m_cause, 7);
  EXPECT_EQ(namedArchive->m_strFileName, "a.bin");

  CException *unnamed = CaughtFrom(
      [] { AfxThrowArchiveException(CArchiveException::endOfFile); });
  auto *unnamedArchive = dynamic_cast<CArchiveException *>(unnamed);
  ASSERT_NE(unnamedArchive, nullptr);
  EXPECT_EQ(unnamedArchive->m_cause, CArchiveException::endOfFile);
  EXPECT_TRUE(unnamedArchive->m_strFileName.IsEmpty());

  // Each raise makes its own exception, and Delete frees it (the sanitizer
  // build reports a leak or a double free here).
  EXPECT_NE(named, unnamed);
  named->Delete();
  unnamed->Delete();
}

TEST(Exceptions, InvalidArgumentExceptionsAreFreshAndDeleteFreesThem) {
  CException *first = CaughtFrom([] { AfxThrowInvalidArgException(); });
  CException *second = CaughtFrom([] { AfxThrowInvalidArgException(); });
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Both exceptions are still undeleted here, so different addresses prove different objects and
  // not a reused block.
  EXPECT_NE(first, second);
  first->Delete();
  second->Delete();
}

TEST(Exceptions, MemoryExceptionIsSharedAndSurvivesDelete) {
  CException *first = CaughtFrom([] { AfxThrowMemoryException(); });
  ASSERT_NE(first, nullptr);
  // For the shared instance Delete must leave the object alone, so calling it twice is allowed.
  // The same pointer is then expected from the next raise.
  first->Delete();
  first->Delete();
  try {
    AfxThrowMemoryException();
  } catch (CMemoryException *e) {
    EXPECT_EQ(e, first);
    e->Delete();
  }
  // Still a live object after the Deletes.
  EXPECT_NE(dynamic_cast<CMemoryException *>(first), nullptr);
}

TEST(Exceptions, RaisingTheMemoryExceptionAsksForNoMemory) {
  // Make sure the shared instance exists before counting.
  CaughtFrom([] { AfxThrowMemoryException(); })->Delete();

  // Only the raise lies between the two readings of the counter. The seam is armed to fail
  // persistently from the very next request, so a raise that needed the library's raw storage
  // would fail too, and it is cleared before the checks run.
  const long before = g_newCalls.load();
  volprofile::FailAllocationAfter(0, true);
  CException *e = CaughtFrom([] { AfxThrowMemoryException(); });
  volprofile::ClearAllocationFailure();
  EXPECT_EQ(g_newCalls.load(), before);
  ASSERT_NE(dynamic_cast<CMemoryException *>(e), nullptr);
  e->Delete();
}

} // namespace
