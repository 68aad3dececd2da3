/*
 * Exercises CArchive over a std::streambuf: how counts are encoded, how raw bytes pass through,
 * and how stream failures, wrong directions and closing are reported. Small stream buffers play
 * devices that fill up, deliver in pieces or fail, while string and file buffers show the exact
 * bytes. Most tests wrap such a buffer in an archive, run one call through RaisedBy and compare
 * the outcome with an expected error. The archive uses the buffer until it is closed or destroyed,
 * so the buffer is declared first and outlives it.
 */
#include "support/raises.h"

#include <volprofile/platform/archive.h>
#include <volprofile/platform/exceptions.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Takes ints because a value such as 0xFF in a braced list of char would be a narrowing error
// where char is signed. Building byte by byte also keeps zeros, at which a string made from a
// literal would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// Takes at most `capacity` bytes, then refuses more, like a full device.
class LimitedSink : public std::streambuf {
public:
  explicit LimitedSink(std::size_t capacity) : m_capacity(capacity) {}
  const std::string &taken() const { return m_taken; }

protected:
  // Reports a short count rather than an error, as a stream buffer does when it can't take
  // everything. With capacity 5 and "abc" stored, "defg" leaves room for 2: "de" is kept and 2
  // returned.
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    // Both write paths stop at the capacity, so this unsigned difference can't wrap.
    const auto room = static_cast<std::streamsize>(m_capacity - m_taken.size());
    const std::streamsize take = n < room ? n : room;
    m_taken.append(s, static_cast<std::size_t>(take));
    return take;
  }
  // Single characters arrive here because the class sets up no put area. It keeps to the same
  // limit as xsputn.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()) ||
        m_taken.size() == m_capacity) {
      return traits_type::eof();
    }
    m_taken.push_back(traits_type::to_char_type(c));
    return c;
  }

private:
  std::size_t m_capacity;
  std::string m_taken;
};

// Delivers `data` at most `piece` bytes per call; with `failure` set, throws
// it once the data is used up instead of reporting the end.
class PiecewiseSource : public std::streambuf {
public:
  enum Failure { none, runtimeError, outOfMemory };
  PiecewiseSource(std::string data, std::streamsize piece,
                  Failure failure = none)
      : m_data(std::move(data)), m_piece(piece), m_failure(failure) {}

protected:
  // A failure comes only on a request made after the last byte, so the data before it is delivered
  // in full first.
  std::streamsize xsgetn(char *s, std::streamsize n) override {
    const auto left = static_cast<std::streamsize>(m_data.size() - m_next);
    if (left == 0) {
      Fail();
      return 0;
    }
    // The smallest of request, piece and remainder. Ten bytes in pieces of 3 come as 3, 3, 3 and 1
    // when each request is large enough.
    std::streamsize give = n < m_piece ? n : m_piece;
    give = give < left ? give : left;
    m_data.copy(s, static_cast<std::size_t>(give), m_next);
    m_next += static_cast<std::size_t>(give);
    return give;
  }
  // Shows the next byte without moving m_next, so a following read still delivers it.
  int_type underflow() override {
    if (m_next == m_data.size()) {
      Fail();
      return traits_type::eof();
    }
    // The conversion goes through unsigned char, so a data byte 0xFF gives 255 and isn't mistaken
    // for the end of the stream.
    return traits_type::to_int_type(m_data[m_next]);
  }

private:
  // Returns normally when no failure is set, and the callers then report a plain end of data.
  void Fail() {
    if (m_failure == runtimeError) {
      throw std::runtime_error("device error");
    }
    if (m_failure == outOfMemory) {
      throw std::bad_alloc();
    }
  }

  std::string m_data;
  // Read position shared by both overrides; it doesn't go past the size of m_data.
  std::size_t m_next = 0;
  std::streamsize m_piece;
  Failure m_failure;
};

// Accepts every byte but fails to hand them on: sync reports failure or
// throws, and writes may throw.
class BrokenSink : public std::streambuf {
public:
  enum Failure { syncReturnsError, syncThrows, writeThrows, writeOutOfMemory };
  explicit BrokenSink(Failure failure) : m_failure(failure) {}

protected:
  // Claims to have taken all n bytes, so with the two sync failures a write looks successful and
  // the trouble shows only on a flush.
  std::streamsize xsputn(const char *, std::streamsize n) override {
    if (m_failure == writeThrows) {
      throw std::runtime_error("device error");
    }
    if (m_failure == writeOutOfMemory) {
      throw std::bad_alloc();
    }
    return n;
  }
  // Fails for the write failures as well, so an archive destroyed over any of these sinks meets a
  // failing flush.
  int sync() override {
    if (m_failure == syncThrows) {
      throw std::runtime_error("device error");
    }
    return -1;
  }

private:
  Failure m_failure;
};

std::string StoredCount(std::uint32_t count) {
  std::stringbuf buffer;
  CArchive ar(buffer, CArchive::store);
  ar.WriteCount(count);
  // Closing before the bytes are taken lets a flush error surface here as an exception; the
  // destructor would not pass it on.
  ar.Close();
  return buffer.str();
}

TEST(Archive, ModeIsBitZeroOfThePlainConstants) {
  const unsigned store = CArchive::store;
  const unsigned load = CArchive::load;
  EXPECT_EQ(store, 0u);
  EXPECT_EQ(load, 1u);

  std::stringbuf buffer;
  // Bits other than the lowest must not matter: 2 and 0xFFFFFFFE store, 3 loads.
  for (unsigned mode : {0u, 1u, 2u, 3u, 0xFFFFFFFEu}) {
    CArchive ar(buffer, mode);
    const bool loading = (mode & 1u) != 0;
    EXPECT_EQ(ar.IsLoading(), loading) << mode;
    EXPECT_EQ(ar.IsStoring(), !loading) << mode;
  }
}

struct CountForm {
  std::uint32_t count;
  std::string bytes;
};

// A count takes two bytes, low byte first, up to 0xFFFE. The value 0xFFFF there announces four
// more bytes, and 0xFFFFFFFF in those announces eight more, giving forms of 2, 6 and 14 bytes. The
// table sits on both sides of each border. It is built on first use and shared by the tests for
// reading back and for cut-off data.
const std::vector<CountForm> &ShortestCountForms() {
  static const std::vector<CountForm> forms = {
      {0, Bytes({0x00, 0x00})},
      {1, Bytes({0x01, 0x00})},
      {0xFFFE, Bytes({0xFE, 0xFF})},
      {0xFFFF, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {0x10000, Bytes({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
      {0x12345678, Bytes({0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12})},
      {0xFFFFFFFE, Bytes({0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF})},
      // 0xFFFFFFFF in 32 bits would announce a 64-bit count, so it takes the
      // 64-bit form itself.
      {0xFFFFFFFF, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0x00, 0x00, 0x00, 0x00})},
  };
  return forms;
}

TEST(Archive, CountsTakeTheShortestFormAndReadBack) {
  for (const CountForm &form : ShortestCountForms()) {
    SCOPED_TRACE(form.count);
    EXPECT_EQ(StoredCount(form.count), form.bytes);

    // Reads the table's bytes, not the writer's output, so that matching mistakes in writer and
    // reader can't cancel out.
    std::stringbuf buffer(form.bytes);
    CArchive ar(buffer, CArchive::load);
    EXPECT_EQ(ar.ReadCount(), form.count);
    EXPECT_EQ(buffer.in_avail(), 0) << "the count was not read to its end";
  }
}

TEST(Archive, ReadCountAcceptsLongerFormsThanNeeded) {
  const std::vector<CountForm> forms = {
      {5, Bytes({0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00})},
      {0, Bytes({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00})},
      {5, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x00})},
      {0x10000, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01,
                       0x00, 0x00, 0x00, 0x00, 0x00})},
  };
  for (const CountForm &form : forms) {
    SCOPED_TRACE(form.count);
    // The text after the count proves that the reader consumed the longer form exactly: a byte too
    // many or too few would spoil the tail.
    std::stringbuf buffer(form.bytes + "tail");
    CArchive ar(buffer, CArchive::load);
    EXPECT_EQ(ar.ReadCount(), form.count);
    char tail[4];
    EXPECT_EQ(ar.Read(tail, 4), 4u);
    EXPECT_EQ(std::string(tail, 4), "tail");
  }
}

TEST(Archive, ReadCountRefusesCountsBeyond32Bits) {
  // The 16-bit and 32-bit markers in a row, after which eight bytes of count follow.
  const std::string escape = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // The values are 2^32, the first that doesn't fit, and 2^64 - 1, the largest that can be
  // written.
  for (const std::string &value :
       {Bytes({0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}) {
    std::stringbuf buffer(escape + value);
    CArchive ar(buffer, CArchive::load);
    EXPECT_EQ(RaisedBy([&] { ar.ReadCount(); }),
              ArchiveError(CArchiveException::badIndex));
  }
}

TEST(Archive, DataEndingInsideACountRaisesEndOfFile) {
  for (const CountForm &form : ShortestCountForms()) {
    // Tries each proper prefix, the empty one included. For the 14-byte form that means cuts at 0
    // to 13, among them 2 and 6, where a marker is complete but its count is absent.
    for (std::size_t length = 0; length < form.bytes.size(); ++length) {
      SCOPED_TRACE(testing::Message() << form.count << " cut at " << length);
      std::stringbuf buffer(form.bytes.substr(0, length));
      CArchive ar(buffer, CArchive::load);
      EXPECT_EQ(RaisedBy([&] { ar.ReadCount(); }),
                ArchiveError(CArchiveException::endOfFile));
    }
  }
}

TEST(Archive, ReadReportsTheBytesDeliveredAndGathersPieces) {
  const std::string data = "abcdefghij";
  // A stream that hands out three bytes per call still fills a whole request.
  PiecewiseSource source(data, 3);
  CArchive ar(source, CArchive::load);
  char got[8] = {};
  EXPECT_EQ(ar.Read(got, 8), 8u);
  EXPECT_EQ(std::string(got, 8), "abcdefgh");
  // Too little data is not an error for Read: it returns the shorter count, and 0 at the end.
  // ReadCount, by contrast, raises endOfFile.
  EXPECT_EQ(ar.Read(got, 8), 2u);
  EXPECT_EQ(std::string(got, 2), "ij");
  EXPECT_EQ(ar.Read(got, 8), 0u);
  // A null pointer is accepted as long as no bytes are asked for.
  EXPECT_EQ(ar.Read(nullptr, 0), 0u);
  EXPECT_EQ(RaisedBy([&] { ar.Read(nullptr, 1); }), InvalidArgError());
}

TEST(Archive, WrittenBytesAndCountsGoToTheStreamInOrder) {
  std::stringbuf buffer;
  {
    CArchive ar(buffer, CArchive::store);
    ar.Write("ab", 2);
    ar.WriteCount(0x10000);
    ar.Write(nullptr, 0);
    ar.Write("c", 1);
    // The refused write must leave no trace: the final bytes show "c" directly after the count.
    EXPECT_EQ(RaisedBy([&] { ar.Write(nullptr, 1); }), InvalidArgError());
    ar.Close();
  }
  // Raw bytes are stored without a length, so a reader has to know that 2 come before the count
  // and 1 after it.
  EXPECT_EQ(buffer.str(),
            "ab" + Bytes({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}) + "c");
}

TEST(Archive, AWriteTheStreamDoesNotTakeWhollyRaises) {
  {
    LimitedSink sink(5);
    CArchive ar(sink, CArchive::store);
    ar.Write("abc", 3);
    EXPECT_EQ(RaisedBy([&] { ar.Write("defg", 4); }),
              ArchiveError(CArchiveException::genericException));
    // The two bytes that fitted stay in the sink; a failed write is not rolled back.
    EXPECT_EQ(sink.taken(), "abcde");
  }
  {
    LimitedSink sink(1);
    CArchive ar(sink, CArchive::store);
    // This count needs six bytes and the sink has room for one.
    EXPECT_EQ(RaisedBy([&] { ar.WriteCount(0x10000); }),
              ArchiveError(CArchiveException::genericException));
  }
  {
    // A string buffer opened for input only takes nothing.
    std::stringbuf readOnly("", std::ios_base::in);
    CArchive ar(readOnly, CArchive::store);
    EXPECT_EQ(RaisedBy([&] { ar.Write("x", 1); }),
              ArchiveError(CArchiveException::genericException));
  }
}

TEST(Archive, StreamExceptionsBecomeTheLibrarysExceptions) {
  struct Case {
    const char *name;
    PiecewiseSource::Failure failure;
    Raised expected;
  };
  // When reading, a device error is reported as endOfFile; in the write below the same exception
  // becomes genericException. Running out of memory stays a memory error in both directions.
  const Case cases[] = {
      {"device error", PiecewiseSource::runtimeError,
       ArchiveError(CArchiveException::endOfFile)},
      {"out of memory", PiecewiseSource::outOfMemory, MemoryError()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Read wants 4 bytes and gets 2 and then 1; the request for the fourth throws. The exception
    // wins over the 3 bytes already delivered.
    PiecewiseSource source("abc", 2, c.failure);
    CArchive ar(source, CArchive::load);
    char got[4];
    EXPECT_EQ(RaisedBy([&] { ar.Read(got, 4); }), c.expected);
    // The marker and one of the four bytes after it, so the failure strikes in the middle of the
    // count.
    PiecewiseSource countSource(Bytes({0xFF, 0xFF, 0x01}), 8, c.failure);
    CArchive countArchive(countSource, CArchive::load);
    EXPECT_EQ(RaisedBy([&] { countArchive.ReadCount(); }), c.expected);
  }

  BrokenSink throwing(BrokenSink::writeThrows);
  CArchive storing(throwing, CArchive::store);
  EXPECT_EQ(RaisedBy([&] { storing.Write("x", 1); }),
            ArchiveError(CArchiveException::genericException));
  BrokenSink exhausted(BrokenSink::writeOutOfMemory);
  CArchive storingExhausted(exhausted, CArchive::store);
  EXPECT_EQ(RaisedBy([&] { storingExhausted.WriteCount(7); }), MemoryError());
}

TEST(Archive, WrongDirectionAndClosedArchivesRefuseTransfers) {
  std::stringbuf buffer("data");
  char got[2];
  CArchive loading(buffer, CArchive::load);
  // The error names the archive's own mode: a loading archive is readOnly, and the storing one
  // below is writeOnly.
  EXPECT_EQ(RaisedBy([&] { loading.Write("x", 1); }),
            ArchiveError(CArchiveException::readOnly));
  EXPECT_EQ(RaisedBy([&] { loading.WriteCount(1); }),
            ArchiveError(CArchiveException::readOnly));
  // Flushing a loading archive is allowed and does nothing visible.
  EXPECT_EQ(RaisedBy([&] { loading.Flush(); }), NothingRaised());
  loading.Close();
  // Reading is the right direction here, so the error comes from the archive being closed.
  EXPECT_EQ(RaisedBy([&] { loading.Read(got, 2); }),
            ArchiveError(CArchiveException::genericException));
  EXPECT_EQ(buffer.in_avail(), 4) << "a closed archive read from its stream";

  CArchive storing(buffer, CArchive::store);
  EXPECT_EQ(RaisedBy([&] { storing.Read(got, 2); }),
            ArchiveError(CArchiveException::writeOnly));
  EXPECT_EQ(RaisedBy([&] { storing.ReadCount(); }),
            ArchiveError(CArchiveException::writeOnly));
  storing.Close();
  EXPECT_EQ(RaisedBy([&] { storing.Write("x", 1); }),
            ArchiveError(CArchiveException::genericException));
  // A second Close is harmless.
  EXPECT_EQ(RaisedBy([&] { storing.Close(); }), NothingRaised());
}

TEST(Archive, FlushAndCloseReportAStreamThatCannotHandItsDataOn) {
  for (BrokenSink::Failure failure :
       {BrokenSink::syncReturnsError, BrokenSink::syncThrows}) {
    SCOPED_TRACE(failure);
    BrokenSink sink(failure);
    CArchive ar(sink, CArchive::store);
    // The sink accepts the byte, so nothing has gone wrong yet.
    ar.Write("x", 1);
    EXPECT_EQ(RaisedBy([&] { ar.Flush(); }),
              ArchiveError(CArchiveException::genericException));
    // A failed Flush leaves the archive open, so Close flushes again and reports the failure a
    // second time.
    EXPECT_EQ(RaisedBy([&] { ar.Close(); }),
              ArchiveError(CArchiveException::genericException));
    // Closed all the same: nothing is retried, nothing more is accepted.
    EXPECT_EQ(RaisedBy([&] { ar.Close(); }), NothingRaised());
    EXPECT_EQ(RaisedBy([&] { ar.Write("x", 1); }),
              ArchiveError(CArchiveException::genericException));
  }
}

TEST(Archive, DestructionNeverThrows) {
  for (BrokenSink::Failure failure :
       {BrokenSink::syncReturnsError, BrokenSink::syncThrows}) {
    SCOPED_TRACE(failure);
    BrokenSink sink(failure);
    // The archive lives only inside the braces, so its destructor, with the failing flush, runs
    // within the checked statement.
    EXPECT_NO_THROW({ CArchive ar(sink, CArchive::store); });
    // Unwinding through the archive's destructor: a throw there would end the
    // process.
    bool caught = false;
    try {
      CArchive ar(sink, CArchive::store);
      ar.Write("x", 1);
      throw std::runtime_error("host failure");
    } catch (const std::runtime_error &) {
      caught = true;
    }
    // The host's own exception must reach the handler, not be replaced by the flush failure.
    EXPECT_TRUE(caught);
  }
}

TEST(Archive, UnclosedStoringArchiveFlushesAFileOnDestruction) {
  const std::string path = testing::TempDir() + "archive_flush_test.bin";
  // Declared outside the inner block so that it is still open when the archive is destroyed.
  std::filebuf file;
  ASSERT_NE(file.open(path, std::ios_base::out | std::ios_base::binary |
                                std::ios_base::trunc),
            nullptr);
  {
    // Deliberately left without Close: the end of the block has to do the flushing.
    CArchive ar(file, CArchive::store);
    ar.WriteCount(0x10000);
  }
  // The file is still open; what the archive wrote must already be there.
  std::ifstream reader(path, std::ios_base::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string onDisk((std::istreambuf_iterator<char>(reader)),
                           std::istreambuf_iterator<char>());
  // Six bytes easily fit in the file buffer's own memory, so without a flush the reader could find
  // the file empty.
  EXPECT_EQ(onDisk, Bytes({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}));
  file.close();
  std::remove(path.c_str());
}

} // namespace
