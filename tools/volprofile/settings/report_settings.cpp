// The report settings as given, made into their typed form once.
#include "report_settings.h"

#include "quoted_text.h"

#include <fmt/format.h>

#include <map>

namespace volprofile {
namespace cli {

namespace {

// The choice `text` names among `choices`, or the reason it names none.
template <typename T>
std::optional<std::string> Choose(const char *option, const std::string &text,
                                  const std::map<std::string, T> &choices,
                                  T &chosen) {
  // The match is exact, case included: "CSV" does not name "csv". When nothing matches, `chosen`
  // keeps its value.
  const auto found = choices.find(text);
  if (found == choices.end()) {
    std::string names;
    // A map is walked in key order, so the message lists the names alphabetically, not as the
    // caller wrote them: "bidask, delta, tpo, volume".
    for (const auto &[name, value] : choices) {
      names += (names.empty() ? "" : ", ") + name;
    }
    return fmt::format("{}: {} is not one of {}", option, Quoted(text), names);
  }
  chosen = found->second;
  return std::nullopt;
}

} // namespace

// Passes each option given as a word through Choose and stops at the first that names no choice,
// then copies the numbers as they are. Their ranges are checked in MakeBuildOptions, not here.
std::optional<std::string> MakeReportSettings(const Options &options,
                                              ReportSettings &settings) {
  // Choose writes straight into some of these fields, so after a refusal the settings are partly
  // filled and not for use.
  settings = ReportSettings();
  // One option word sets two settings, so it is first read into this local type and split below.
  enum class Profile { kVolume, kDelta, kBidAsk, kTpo };
  Profile profile = Profile::kVolume;
  if (auto why = Choose("--profile", options.m_profile,
                        std::map<std::string, Profile>{
                            {"volume", Profile::kVolume},
                            {"delta", Profile::kDelta},
                            {"bidask", Profile::kBidAsk},
                            {"tpo", Profile::kTpo}},
                        profile)) {
    return why;
  }
  // "tpo" sets this flag and leaves the view at kVolume; "delta" and "bidask" set only the view.
  settings.m_bTpo = profile == Profile::kTpo;
  settings.m_view = profile == Profile::kDelta    ? ProfileView::kDelta
                    : profile == Profile::kBidAsk ? ProfileView::kBidAsk
                                                  : ProfileView::kVolume;
  if (auto why = Choose("--format", options.m_format,
                        std::map<std::string, OutputFormat>{
                            {"table", OutputFormat::kTable},
                            {"csv", OutputFormat::kCsv},
                            {"json", OutputFormat::kJson}},
                        settings.m_format)) {
    return why;
  }
  if (auto why = Choose("--imbalance-compare", options.m_imbalanceCompare,
                        std::map<std::string, ImbalanceComparison>{
                            {"diagonal", ImbalanceComparison::kDiagonal},
                            {"horizontal", ImbalanceComparison::kHorizontal}},
                        settings.m_imbalance.m_comparison)) {
    return why;
  }
  if (auto why = Choose(
          "--imbalance-zero", options.m_imbalanceZero,
          std::map<std::string, ImbalanceAgainstZero>{
              {"skip", ImbalanceAgainstZero::kNotCompared},
              {"one", ImbalanceAgainstZero::kAsOne},
              {"any", ImbalanceAgainstZero::kAnyRatio}},
          settings.m_imbalance.m_againstZero)) {
    return why;
  }
  // With two palettes the choice is held as a flag, true for blue-orange.
  if (auto why = Choose("--palette", options.m_palette,
                        std::map<std::string, bool>{{"green-red", false},
                                                    {"blue-orange", true}},
                        settings.m_bBlueOrange)) {
    return why;
  }
  // Nothing from here on can be refused.
  settings.m_dShare = options.m_dShare;
  settings.m_step = options.AreaStep();
  // Relies on the tie word having been checked, as AreaTie takes an unknown one for "above".
  settings.m_tie = options.AreaTie();
  settings.m_imbalance.m_dRatio = options.m_dImbalanceRatio;
  settings.m_imbalance.m_dMinVolume = options.m_dImbalanceMinVolume;
  settings.m_nodeRule.m_nSmoothingRows = options.m_nNodeSmoothing;
  settings.m_nodeRule.m_dProminencePercent = options.m_dNodeProminence;
  // Also true without --nodes when the smoothing or the prominence differs from its default, such
  // as a prominence of 20.
  settings.m_bMarkNodes = options.AsksForNodes();
  return std::nullopt;
}

} // namespace cli
} // namespace volprofile
