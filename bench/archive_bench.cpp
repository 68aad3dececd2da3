// Storing and loading an array of levels through a file, beside fwrite and
// fread of the same number of bytes; and loading an archive whose count
// claims far more levels than it holds, beside the honest archive.
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

// The size of one level in the file. The C library side uses it to move as many bytes: 1,000
// levels make 32,000 bytes after a 4-byte count.
constexpr std::size_t kImageBytes = 32;

// The files live in memory (/dev/shm where there is one, else TMPDIR or
// /tmp): both sides then pay the same page-cache copy, and neither waits for
// the disk's writeback of the previous repetition's 320 MB.
std::string ScratchPath(const char *what) {
  // A TMPDIR that is set wins. /dev/shm is tried only when it is unset, and /tmp remains when
  // /dev/shm is not writable.
  const char *dir = std::getenv("TMPDIR");
  std::string base = dir != nullptr ? dir : "/tmp";
  if (dir == nullptr && access("/dev/shm", W_OK) == 0) {
    base = "/dev/shm";
  }
  // The process id keeps two runs at the same time apart, and the word in the middle keeps the
  // benchmarks of one run apart.
  return base + "/volprofile-bench-" + what + "-" + std::to_string(getpid());
}

void Store(const CArray<CSession, CSession &> &levels,
           const std::string &path) {
  std::filebuf file;
  file.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
  // The archive writes through the filebuf, so it is closed first, while the file is still open;
  // closing the file then writes out what the filebuf holds.
  CArchive ar(file, CArchive::store);
  // Serialize serves both directions and is not const, hence the cast; the archive's mode makes
  // this a store.
  const_cast<CArray<CSession, CSession &> &>(levels).Serialize(ar);
  ar.Close();
  file.close();
}

void Load(CArray<CSession, CSession &> &levels, const std::string &path) {
  std::filebuf file;
  file.open(path, std::ios::in | std::ios::binary);
  // The same member as in Store, turned into a read by the archive's mode.
  CArchive ar(file, CArchive::load);
  levels.Serialize(ar);
  ar.Close();
  file.close();
}

// The bytes of the archive form, written with the C library: the count and
// the images in one write each.
void Fwrite(const std::vector<unsigned char> &images, std::uint32_t count,
            const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(&count, sizeof count, 1, f);
  std::fwrite(images.data(), 1, images.size(), f);
  std::fclose(f);
}

// The result adds items of two sizes, the count as 1 and the images as bytes: 1,000 images return
// 32,001. It serves only as a value to keep in use.
std::size_t Fread(std::vector<unsigned char> &images, const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  std::uint32_t count = 0;
  std::size_t got = std::fread(&count, sizeof count, 1, f);
  // The count must be read first because it sizes the buffer. The caller passes an empty vector,
  // so this allocates and zero-fills inside the timed callable.
  images.resize(count * kImageBytes);
  got += std::fread(images.data(), 1, images.size(), f);
  std::fclose(f);
  return got;
}

void StoreAndLoad(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  Register(options, "archive_store", "walk", "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             profile.Load(ticks);
             const std::string path = ScratchPath("store");
             // Nothing to reset between repetitions: Store opens the file with trunc, which
             // discards the previous content.
             RunTimed(
                 state, [] {}, [&] { Store(profile.m_arrSession, path); });
             std::remove(path.c_str());
           });
  Register(options, "archive_store", "walk", "fwrite", n,
           [n](benchmark::State &state) {
             // The fill byte is arbitrary, since these bytes are written and read back but not
             // interpreted.
             std::vector<unsigned char> images(n * kImageBytes, 0x5a);
             const std::string path = ScratchPath("fwrite");
             RunTimed(
                 state, [] {},
                 [&] { Fwrite(images, static_cast<std::uint32_t>(n), path); });
             std::remove(path.c_str());
           });
  Register(options, "archive_load", "walk", "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             profile.Load(ticks);
             const std::string path = ScratchPath("load");
             // Written once before the runs; the repetitions read the same file.
             Store(profile.m_arrSession, path);
             OpenSessionArray loaded;
             RunTimed(
                 state, [&] { loaded.fnRemoveAll(); },
                 [&] { Load(loaded.m_arrSession, path); });
             std::remove(path.c_str());
             // Both digests are reported so that a reader can see whether the loaded levels match
             // the stored ones; nothing here compares them.
             state.counters["digest"] = Digest(loaded.m_arrSession);
             state.counters["stored_digest"] = Digest(profile.m_arrSession);
           });
  Register(options, "archive_load", "walk", "fread", n,
           [n](benchmark::State &state) {
             std::vector<unsigned char> images(n * kImageBytes, 0x5a);
             const std::string path = ScratchPath("fread");
             Fwrite(images, static_cast<std::uint32_t>(n), path);
             std::vector<unsigned char> read;
             std::size_t got = 0;
             // Dropping the buffer makes each Fread allocate again, as a first load would.
             RunTimed(
                 state, [&] { std::vector<unsigned char>().swap(read); },
                 [&] { got += Fread(read, path); });
             benchmark::DoNotOptimize(got);
             std::remove(path.c_str());
           });
}

// A count that claims 2^31 - 1 levels (the 32-bit form) over the images of
// n: the load is refused at the end of the file. It may cost no more than
// an honest load of the same bytes, whatever the count claims.
std::string Claimed(const std::string &honest, std::uint32_t nClaimed) {
  std::string bytes = "\xFF\xFF";
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<char>((nClaimed >> (8 * i)) & 0xFF));
  }
  // The honest archive's count is the 16-bit form below 0xFFFF, the 32-bit
  // form (6 bytes) from there.
  return bytes + honest.substr(honest.size() % kImageBytes);
}

void LoadFrom(CArray<CSession, CSession &> &levels, const std::string &bytes,
              bool &bRefused) {
  std::stringbuf buffer(bytes);
  CArchive ar(buffer, CArchive::load);
  try {
    levels.Serialize(ar);
  } catch (CException *e) {
    bRefused = true;
    e->Delete();
  }
}

void LoadClaimedCount(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  OpenSessionArray profile;
  profile.Load(ticks);
  std::stringbuf stored;
  {
    CArchive ar(stored, CArchive::store);
    profile.m_arrSession.Serialize(ar);
    ar.Close();
  }
  const std::string honest = stored.str();
  const std::string claimed = Claimed(honest, 0x7FFFFFFFu);
  const auto run = [](const std::string &bytes, bool bRefusal) {
    return [bytes, bRefusal](benchmark::State &state) {
      OpenSessionArray loaded;
      bool bRefused = false;
      RunTimed(
          state, [&] { loaded.fnRemoveAll(); },
          [&] { LoadFrom(loaded.m_arrSession, bytes, bRefused); });
      if (bRefused != bRefusal) {
        state.SkipWithError(bRefusal ? "the claimed count was not refused"
                                     : "the honest archive was refused");
      }
    };
  };
  Register(options, "archive_load_claimed", "walk", "volprofile", n,
           run(claimed, true));
  Register(options, "archive_load_claimed", "walk", "honest_count", n,
           run(honest, false));
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  for (int n : Sizes(options, 1000, 10000000)) {
    StoreAndLoad(options, n);
    LoadClaimedCount(options, n);
  }
}

} // namespace bench
