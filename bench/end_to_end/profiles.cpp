/*
 * Reads printed volume profiles from CSV and reports how two of them differ. ReadProfile turns
 * each price into a whole number of ticks, drops levels without volume and returns the rest
 * sorted, with no tick repeated. ProfileDifference depends on that order: it walks both lists
 * index by index, so unsorted input would show false differences. The small parsers signal a bad
 * or absent field by false or an empty string, which ReadProfile turns into an exception naming
 * the line.
 */
#include "profiles.h"

#include "commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace bench {
namespace e2e {
namespace {

bool StartsNumber(const std::string &line) {
  return !line.empty() &&
         (std::isdigit(static_cast<unsigned char>(line[0])) != 0 ||
          line[0] == '-' || line[0] == '.');
}

// Splits on bare commas, with no quoting. In "a,b,c" column 1 starts at index 2 and ends before
// index 3, giving b; a column past the end gives an empty string, which Number rejects.
std::string Field(const std::string &line, int column) {
  std::size_t start = 0;
  for (int i = 0; i < column; ++i) {
    start = line.find(',', start);
    if (start == std::string::npos) {
      return std::string();
    }
    ++start;
  }
  const std::size_t end = line.find(',', start);
  return line.substr(start, end == std::string::npos ? end : end - start);
}

bool Number(const std::string &text, double &value) {
  // strtod consumes nothing from empty text, so the end check below would accept it as a number.
  if (text.empty()) {
    return false;
  }
  char *end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

std::string PriceText(std::int64_t tick, double size) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", static_cast<double>(tick) * size);
  return text;
}

} // namespace

std::vector<PrintedLevel> ReadProfile(const std::string &path, int priceColumn,
                                      int volumeColumn, double tick) {
  const std::string text = ReadFile(path);
  std::vector<PrintedLevel> levels;
  std::size_t start = 0;
  for (int lineNumber = 1; start < text.size(); ++lineNumber) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // Only the first line may be a header. Blank lines are skipped but still counted, so messages
    // name the true line.
    if (line.empty() || (lineNumber == 1 && !StartsNumber(line))) {
      continue;
    }
    const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    double price = 0, volume = 0;
    if (!Number(Field(line, priceColumn), price)) {
      throw std::runtime_error(where + "no price in \"" + line + "\"");
    }
    if (!Number(Field(line, volumeColumn), volume)) {
      throw std::runtime_error(where + "no volume in \"" + line + "\"");
    }
    // Division in binary may miss a whole number slightly, so a tiny error is allowed: 4500.25 /
    // 0.25 gives 18001, while 4500.30 gives about 18001.2 and is refused.
    const double ticks = price / tick;
    const double nearest = std::nearbyint(ticks);
    if (std::fabs(ticks - nearest) > 1e-6) {
      throw std::runtime_error(where + "price " + Field(line, priceColumn) +
                               " is off the grid");
    }
    // The tool lists the rows between traded prices with volume 0; the
    // other implementations list traded prices only.
    if (volume == 0) {
      continue;
    }
    levels.push_back(PrintedLevel{static_cast<std::int64_t>(nearest), volume});
  }
  std::sort(levels.begin(), levels.end(),
            [](const PrintedLevel &a, const PrintedLevel &b) {
              return a.tick < b.tick;
            });
  // Sorting puts equal ticks side by side, so comparing neighbours finds a repeat.
  for (std::size_t i = 1; i < levels.size(); ++i) {
    if (levels[i].tick == levels[i - 1].tick) {
      throw std::runtime_error(path + ": price " +
                               PriceText(levels[i].tick, tick) +
                               " appears twice");
    }
  }
  return levels;
}

std::string ProfileDifference(const std::vector<PrintedLevel> &expected,
                              const std::vector<PrintedLevel> &actual,
                              double relative, double tick) {
  const std::size_t common = std::min(expected.size(), actual.size());
  std::string difference;
  if (expected.size() != actual.size()) {
    difference = std::to_string(actual.size()) +
                 " levels where there should be " +
                 std::to_string(expected.size()) + "; ";
  }
  for (std::size_t i = 0; i < common; ++i) {
    const PrintedLevel &e = expected[i];
    const PrintedLevel &a = actual[i];
    if (e.tick != a.tick) {
      return difference +
             "the first differing price: " + PriceText(a.tick, tick) +
             " where " + PriceText(e.tick, tick) + " should be";
    }
    const double allowed =
        relative * std::max(std::fabs(e.volume), std::fabs(a.volume));
    // Written as a negated <= so that a NaN volume, for which the comparison is false, counts as a
    // difference.
    if (!(std::fabs(e.volume - a.volume) <= allowed)) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "at price %s the volume is %.17g, not %.17g",
                    PriceText(e.tick, tick).c_str(), a.volume, e.volume);
      return difference + text;
    }
  }
  // Reached only when the shared levels agree, so the first level beyond them in the longer list
  // is the one missing or extra.
  if (!difference.empty()) {
    const bool shorter = actual.size() < expected.size();
    const PrintedLevel &extra = shorter ? expected[common] : actual[common];
    return difference + (shorter ? "missing price " : "extra price ") +
           PriceText(extra.tick, tick);
  }
  return difference;
}

} // namespace e2e
} // namespace bench
