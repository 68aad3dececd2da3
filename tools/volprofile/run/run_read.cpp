// The one read of a run's inputs and saved profiles, by its plan.
#include "run_read.h"

#include "failure.h"
#include "input_source.h"
#include "message_output.h"
#include "parallel_reader.h"
#include "progress.h"
#include "saved_sessions.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace volprofile {
namespace cli {

namespace {

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

void ReadInput(ProfileBuilder &builder, const RunPlan &plan,
               const std::string &path) {
  const BuildOptions &build = plan.m_build;
  const bool bStdin = path == "-";
  const std::string name = bStdin ? "<stdin>" : path;
  OwnedFile owned;
  std::FILE *file = stdin;
  if (!bStdin) {
    owned.reset(std::fopen(path.c_str(), "rb"));
    file = owned.get();
  }
  if (file == nullptr) {
    throw Failure(kExitCannotOpen, fmt::format("{}: cannot open: {}", path,
                                               std::strerror(errno)));
  }
  OpenedInput input(::fileno(file), name, plan.m_nThreads);
  // The bar counts the bytes as they are parsed: decompressed ones have no
  // known total.
  Progress progress(name, input.Compression() == InputCompression::kNone
                              ? input.StoredSize()
                              : -1);
  const auto update = [&](std::int64_t nBytes) { progress.Update(nBytes); };
  // What the decompressor left out, as its format's own tool says it.
  const auto noteIgnored = [&] {
    const std::string ignored = input.IgnoredData();
    if (!ignored.empty()) {
      PrintMessage(fmt::format("volprofile: {}: {}\n", name, ignored));
    }
  };
  const InputReader reader = ReaderOf(plan, input.Mapped() != nullptr);
  if (reader == InputReader::kRowByRow) {
    // The plain reader, on the (decompressed) bytes.
    OwnedFile stream(input.Stream() ? input.StreamAsFile() : nullptr);
    if (input.Stream() && stream == nullptr) {
      throw Failure(kExitInternal, "out of memory");
    }
    try {
      builder.ReadCsv(stream ? stream.get() : file, name, update);
    } catch (const Failure &) {
      if (input.StreamFailure()) {
        std::rethrow_exception(input.StreamFailure());
      }
      throw;
    }
    noteIgnored();
    return;
  }
  ParallelReadOptions parallel;
  parallel.m_nThreads = plan.m_nThreads;
  const ParallelRead read =
      reader == InputReader::kParallelTwoPasses
          ? ReadSpreadCsvInParallel(builder, build, input, name, parallel,
                                    update)
          : ReadCsvInParallel(builder, build, input, name, parallel, update);
  if (read == ParallelRead::kReadAgainPlain) {
    std::rewind(file);
    builder.ReadCsv(file, name, update);
  }
  noteIgnored();
}

std::unique_ptr<RunRead> ReadRun(const RunPlan &plan) {
  auto pRead = std::make_unique<RunRead>();
  RunRead &read = *pRead;
  if (const auto why = read.m_router.Configure(plan.m_time)) {
    throw Failure(kExitUsage, *why);
  }
  read.m_pBuilder =
      std::make_unique<ProfileBuilder>(plan.m_build, read.Whole(), &read.m_sides);
  ProfileBuilder &builder = read.Builder();
  // Every row goes to its (symbol, session) profile; without sessions or
  // symbols that is the one profile of everything.
  builder.SetRouter(&read.m_router);
  for (const std::string &input : plan.m_inputs) {
    ReadInput(builder, plan, input);
  }
  for (const std::string &path : plan.m_loads) {
    LoadSavedSessions(path, builder, read.m_sessions);
  }
  builder.FinishSpreading();
  builder.KeepWholeSides();
  read.m_router.Finish();
  return pRead;
}

} // namespace cli
} // namespace volprofile
