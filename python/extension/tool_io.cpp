// The command-line tool's reader and saved profiles behind the module.
#include "tool_io.h"

#include "failure.h"
#include "host_profile.h"
#include "profile_archive.h"
#include "profile_builder.h"
#include "sessions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

namespace volprofile {
namespace python {

namespace {

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

// The tool's Failure as the module's failure of the same kind.
[[noreturn]] void Rethrow(const cli::Failure &failure) {
  switch (failure.Status()) {
  case cli::kExitCannotOpen:
  case cli::kExitCannotWrite:
    throw FileFailure(failure.what());
  case cli::kExitBadArchive:
    throw ArchiveFailure(failure.what(), CArchiveException::badSchema);
  case cli::kExitBadInput:
  case cli::kExitUsage:
    throw std::invalid_argument(failure.what());
  default:
    if (std::strstr(failure.what(), "out of memory") != nullptr) {
      throw MemoryFailure(failure.what());
    }
    throw std::runtime_error(failure.what());
  }
}

cli::BuildOptions ToBuildOptions(const CsvReadOptions &options) {
  static const std::map<std::string, cli::BarPrice> kBarPrices = {
      {"close", cli::BarPrice::kClose},
      {"typical", cli::BarPrice::kTypical},
      {"mid", cli::BarPrice::kMid}};
  const auto barPrice = kBarPrices.find(options.m_barPrice);
  if (barPrice == kBarPrices.end()) {
    throw std::invalid_argument("bar_price must be 'close', 'typical' or "
                                "'mid', not '" +
                                options.m_barPrice + "'");
  }
  cli::BuildOptions build;
  build.m_tickSize = options.m_tickSize;
  build.m_bRound = options.m_bRound;
  build.m_bSpread = options.m_bSpread;
  build.m_bSkipBad = options.m_bSkipBad;
  build.m_barPrice = barPrice->second;
  build.m_cDelimiter = options.m_cDelimiter;
  if (options.m_nMaxLineLength < 1 ||
      options.m_nMaxLineLength > cli::kMaxLineLengthLimit) {
    throw std::invalid_argument("max_line_length must be 1 to " +
                                std::to_string(cli::kMaxLineLengthLimit));
  }
  build.m_nMaxLineLength = options.m_nMaxLineLength;
  build.m_columns.m_price = options.m_priceColumn;
  build.m_columns.m_volume = options.m_volumeColumn;
  build.m_columns.m_high = options.m_highColumn;
  build.m_columns.m_low = options.m_lowColumn;
  return build;
}

} // namespace

bool ParseTickSize(const std::string &text, Decimal &unit) {
  Decimal value;
  if (!cli::ParseDecimal(text, value) || value.m_nMantissa <= 0 ||
      value.m_nScale > kMaxTickDecimals) {
    return false;
  }
  unit = value;
  return true;
}

CsvReadResult ReadCsvFile(const std::string &path,
                          const CsvReadOptions &options) {
  const cli::BuildOptions build = ToBuildOptions(options);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    throw FileFailure(path + ": cannot open: " + std::strerror(errno));
  }
  cli::CHostProfile levels;
  cli::ProfileBuilder builder(build, levels);
  try {
    builder.ReadCsv(file.get(), path, [](std::int64_t) {});
    builder.FinishSpreading();
    levels.Finish();
  } catch (const cli::Failure &failure) {
    Rethrow(failure);
  } catch (CException *e) {
    RaiseLibraryFailure(e, path);
  }
  CsvReadResult result;
  result.m_pProfile = std::make_unique<Profile>(builder.Unit(), -1);
  result.m_pProfile->AddLevels(levels.Levels());
  result.m_nSkippedRows = builder.SkippedRows();
  return result;
}

void SaveToolProfile(Profile &profile, const std::string &path) {
  std::string bytes;
  try {
    bytes = cli::SaveProfile(profile.Merged().Levels(), profile.Unit());
  } catch (CException *e) {
    RaiseLibraryFailure(e, path);
  }
  std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!out) {
    throw FileFailure(path +
                      ": cannot open for writing: " + std::strerror(errno));
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    throw FileFailure(path + ": cannot write");
  }
}

void CutSessions(const std::int64_t *pInstants, std::size_t nCount,
                 const SessionRequest &request, std::int32_t *pCodes,
                 std::vector<std::string> &names) {
  cli::SessionOptions options;
  auto Check = [](const std::optional<std::string> &why, const char *what) {
    if (why) {
      throw std::invalid_argument(std::string(what) + ": " + *why);
    }
  };
  Check(cli::ParseSessionKind(request.m_kind, options.m_kind), "session");
  if (!request.m_start.empty()) {
    int nMinute = 0;
    Check(cli::ParseClockTime(request.m_start, nMinute), "start");
    options.m_startMinute = nMinute;
  }
  if (!request.m_hours.empty()) {
    Check(cli::ParseSessionHours(request.m_hours, options), "hours");
  }
  options.m_zone = request.m_zone;
  cli::SessionCutter cutter;
  Check(cutter.Configure(options), "sessions");
  std::unordered_map<std::string, std::int32_t> codes;
  const cli::Session *pLast = nullptr;
  std::string lastName;
  std::int32_t nLastCode = -1;
  for (std::size_t i = 0; i < nCount; ++i) {
    const cli::Session *pSession = cutter.Find(pInstants[i]);
    if (pSession == nullptr) {
      pCodes[i] = -1;
      continue;
    }
    // A run of instants in one session costs one comparison of names.
    if (pSession != pLast || pSession->m_name != lastName) {
      auto [it, bNew] = codes.emplace(pSession->m_name,
                                      static_cast<std::int32_t>(names.size()));
      if (bNew) {
        names.push_back(pSession->m_name);
      }
      pLast = pSession;
      lastName = pSession->m_name;
      nLastCode = it->second;
    }
    pCodes[i] = nLastCode;
  }
}

std::unique_ptr<Profile> LoadToolProfile(const std::string &path) {
  CLevels levels;
  Decimal unit;
  try {
    cli::LoadProfile(path, levels.Levels(), unit);
  } catch (const cli::Failure &failure) {
    Rethrow(failure);
  }
  const CArray<CSession, CSession &> &loaded = levels.Levels();
  for (int i = 0; i < loaded.GetSize(); ++i) {
    const double dVolume = loaded[i].m_dVolume;
    if (!(dVolume >= 0.0 && dVolume <= std::numeric_limits<double>::max())) {
      throw ArchiveFailure(path + ": damaged saved profile: a level's volume "
                                  "is negative or not finite",
                           CArchiveException::badSchema);
    }
  }
  auto pProfile = std::make_unique<Profile>(unit, -1);
  pProfile->AddLevels(loaded);
  return pProfile;
}

} // namespace python
} // namespace volprofile
