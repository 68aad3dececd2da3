// The command-line tool's reader and saved profiles behind the module.
#include "tool_io.h"

#include "failure.h"
#include "host_profile.h"
#include "profile_archive.h"
#include "profile_builder.h"
#include "run_read.h"
#include "session_merge.h"
#include "sessions.h"
#include "side_profiles.h"

#include <algorithm>
#include <cctype>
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

// A message of the tool in the module's words: each --option as the
// keyword of read_csv that stands for it. Quoted text (a field, a file
// name, an option's value) is kept as it is.
std::string InKeywords(std::string why) {
  // Only names that differ from the general rule need an entry. That rule drops the leading dashes
  // and turns the inner ones into underscores, so --session-start becomes session_start.
  static const std::pair<const char *, const char *> kNames[] = {
      {"--from", "time_from"}, {"--to", "time_to"}, {"--tz", "tz"}};
  std::string out;
  std::size_t i = 0;
  bool bQuoted = false;
  while (i < why.size()) {
    // Inside quotes a backslash takes the next character with it, so an escaped quote does not end
    // the quoted text.
    if (why[i] == '\\' && bQuoted && i + 1 < why.size()) {
      out += why.substr(i, 2);
      i += 2;
      continue;
    }
    if (why[i] == '"') {
      bQuoted = !bQuoted;
    }
    if (bQuoted || why.compare(i, 2, "--") != 0) {
      out += why[i++];
      continue;
    }
    // The option runs up to the first character that is neither a lower-case letter nor a dash: in
    // "--from: bad" it is "--from", and the colon is copied by the next round.
    std::size_t end = i + 2;
    while (end < why.size() &&
           (std::islower(static_cast<unsigned char>(why[end])) != 0 ||
            why[end] == '-')) {
      ++end;
    }
    std::string option = why.substr(i, end - i);
    std::string keyword = option.substr(2);
    for (const auto &[from, to] : kNames) {
      if (option == from) {
        keyword = to;
      }
    }
    std::replace(keyword.begin(), keyword.end(), '-', '_');
    out += keyword;
    i = end;
  }
  return out;
}

// The tool's Failure as the module's failure of the same kind.
[[noreturn]] void Rethrow(const cli::Failure &failure) {
  switch (failure.Status()) {
  case cli::kExitCannotOpen:
  case cli::kExitCannotWrite:
    throw FileFailure(failure.what());
  case cli::kExitBadArchive:
    // The tool's status says only that the archive is bad, so badSchema stands as the cause for
    // all such failures.
    throw ArchiveFailure(failure.what(), CArchiveException::badSchema);
  case cli::kExitBadInput:
  case cli::kExitUsage:
    throw std::invalid_argument(InKeywords(failure.what()));
  default:
    // Running out of memory has no status of its own here, so only the message text tells it from
    // the remaining failures.
    if (std::strstr(failure.what(), "out of memory") != nullptr) {
      throw MemoryFailure(failure.what());
    }
    throw std::runtime_error(failure.what());
  }
}

// Finishes the host profile, which changes it, and adds its levels to a new plain profile. Session
// profiles arrive here already finished, so Finish has to stand a second call.
std::unique_ptr<Profile> ProfileOf(cli::CHostProfile &levels,
                                   const Decimal &unit) {
  levels.Finish();
  auto pProfile = std::make_unique<Profile>(unit, -1);
  pProfile->AddLevels(levels.Levels());
  return pProfile;
}

} // namespace

bool ParseTickSize(const std::string &text, Decimal &unit) {
  Decimal value;
  // Zero and negative sizes are refused as well as unreadable text. The caller's unit is written
  // only on success, so after false it still holds its old value.
  if (!cli::ParseDecimal(text, value) || value.m_nMantissa <= 0 ||
      value.m_nScale > kMaxTickDecimals) {
    return false;
  }
  unit = value;
  return true;
}

FilesRead ReadFiles(const cli::Options &options) {
  // The settings checked as the command checks them.
  cli::BuildOptions build;
  // Both option checks give a message when they refuse and nothing when they accept. They run
  // before the read starts, so a bad option is reported ahead of any trouble with the files.
  if (const auto why = cli::MakeBuildOptions(options, build)) {
    throw std::invalid_argument(InKeywords(*why));
  }
  cli::TimeOptions time;
  if (const auto why = cli::MakeTimeOptions(options, time)) {
    throw std::invalid_argument(InKeywords(*why));
  }
  FilesRead result;
  try {
    // The command's own plan and read: the same readers, threads, sessions
    // and finishing steps.
    const std::unique_ptr<cli::RunRead> pRead = cli::ReadRun(
        cli::PlanRun(build, time, options.m_nThreads, options.m_inputs,
                     options.m_loads));
    // These references point into pRead and end with the try block. What the result keeps is
    // therefore built into profiles of its own or copied out.
    cli::ProfileBuilder &builder = pRead->Builder();
    cli::SessionProfiles &sessions = pRead->m_sessions;
    cli::SideProfiles &sides = pRead->m_sides;
    cli::CHostProfile &whole = pRead->Whole();
    const Decimal unit = builder.Unit();
    result.m_bPerSession = pRead->PerSession();
    result.m_dVolumeRead = builder.VolumeRead();
    if (result.m_bPerSession) {
      cli::CHostProfile merged;
      // With sessions the main profile is the merge of them all, and the volume the merge reports
      // replaces the builder's figure set above.
      result.m_dVolumeRead = cli::MergeSessions(sessions, 0, merged);
      result.m_pProfile = ProfileOf(merged, unit);
      for (cli::SessionProfile *pSession : sessions.InOrder()) {
        // Finished before its size is read, as the size decides whether the session is reported.
        // One without levels is left out, so m_sessions can be shorter than the tool's own list.
        pSession->m_profile.Finish();
        if (pSession->m_profile.fnGetSize() == 0) {
          continue;
        }
        SessionRead read;
        read.m_symbol = pSession->m_symbol;
        read.m_name = pSession->m_session.m_name;
        read.m_nStart = pSession->m_session.m_nStart;
        read.m_nEnd = pSession->m_session.m_nEnd;
        read.m_pProfile = ProfileOf(pSession->m_profile, unit);
        read.m_dVolumeRead = pSession->m_dVolumeRead;
        read.m_bPriced = pSession->m_bPriced;
        read.m_nOpen = pSession->m_nOpen;
        read.m_nHigh = pSession->m_nHigh;
        read.m_nLow = pSession->m_nLow;
        read.m_nClose = pSession->m_nClose;
        read.m_developing = cli::WalkSteps(
            pSession->m_steps, time.m_nDevelopingTicksPerRow, time.m_dShare,
            time.m_step, time.m_tie, pSession->m_session.m_name);
        result.m_sessions.push_back(std::move(read));
      }
    } else {
      result.m_pProfile = ProfileOf(whole, unit);
    }
    // Without sides the three pointers stay null, which is how a caller tells "not read" from
    // "read, but empty". The order is fixed: buying, selling, unknown.
    if (builder.HasSides()) {
      sides.Finish();
      result.m_pSides[0] = ProfileOf(sides.m_buying, unit);
      result.m_pSides[1] = ProfileOf(sides.m_selling, unit);
      result.m_pSides[2] = ProfileOf(sides.m_unknown, unit);
    }
    result.m_nSkippedRows = builder.SkippedRows();
    result.m_skippedMessages = builder.SkippedMessages();
  } catch (const cli::Failure &failure) {
    Rethrow(failure);
  } catch (CException *e) {
    // The message needs a subject even when no CSV input was given, hence the plain word "reading"
    // in that case.
    RaiseLibraryFailure(e, options.m_inputs.empty() ? std::string("reading")
                                                    : options.m_inputs[0]);
  }
  return result;
}

void SaveToolProfile(Profile &profile, const std::string &path) {
  std::string bytes;
  try {
    // The bytes are complete before the file is opened. Opening truncates, so a failure while
    // building them leaves an existing file at this path as it was.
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
  // Closing flushes what the stream still buffers, so testing after it also catches a write that
  // fails only then, as on a full disk.
  out.close();
  if (!out) {
    throw FileFailure(path + ": cannot write");
  }
}

void CutSessions(const std::int64_t *pInstants, std::size_t nCount,
                 const SessionRequest &request, std::int32_t *pCodes,
                 std::vector<std::string> &names) {
  cli::SessionOptions options;
  // The parsers return a reason only on refusal; the prefix names the field of the request that
  // caused it.
  auto Check = [](const std::optional<std::string> &why, const char *what) {
    if (why) {
      throw std::invalid_argument(std::string(what) + ": " + *why);
    }
  };
  Check(cli::ParseSessionKind(request.m_kind, options.m_kind), "session");
  // An empty text is not parsed at all, so the default already in options stays.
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
  // A copy, not a reference: the name is compared as well as the pointer, so a session object
  // refilled with another session would still be noticed.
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
      // A new name gets the current length of names as its code, which is the position it is then
      // appended at; a known name keeps its first code. Instants in sessions A, A, none, B, A give
      // 0, 0, -1, 1, 0. Entries already in names on entry are not looked up.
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
    // Written as a negated range so that NaN, which fails both comparisons, is refused along with
    // negative and infinite volumes. Zero passes. The check comes before AddLevels because a
    // profile expects validated volumes.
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
