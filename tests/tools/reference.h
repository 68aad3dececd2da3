#ifndef VOLPROFILE_TESTS_TOOLS_REFERENCE_H
#define VOLPROFILE_TESTS_TOOLS_REFERENCE_H

#include <volprofile/volprofile.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Test data written as CSV text, and the library's own profile of it, built
// here without the host's code.
struct Tick {
  int ticks; // price in quarters (a 0.25 tick)
  double volume;
};

// Quarter ticks as decimal text: 18001 -> "4500.25", -1 -> "-0.25".
inline std::string QuarterText(int ticks) {
  const long long cents = static_cast<long long>(ticks) * 25;
  const long long magnitude = cents < 0 ? -cents : cents;
  std::ostringstream text;
  text << (cents < 0 ? "-" : "") << magnitude / 100 << '.'
       << (magnitude % 100 < 10 ? "0" : "") << magnitude % 100;
  return text.str();
}

inline std::string VolumeText(double volume) {
  std::ostringstream text;
  text.precision(17);
  text << volume;
  return text.str();
}

// A random walk of quarter ticks with whole volumes, the same every run.
inline std::vector<Tick> RandomTicks(int count, unsigned seed, int start) {
  std::mt19937 rng(seed);
  std::vector<Tick> ticks;
  int price = start;
  for (int i = 0; i < count; ++i) {
    price += static_cast<int>(rng() % 5) - 2;
    ticks.push_back({price, static_cast<double>(1 + rng() % 40)});
  }
  return ticks;
}

inline std::string TicksCsv(const std::vector<Tick> &ticks,
                            const std::string &header = "time,price,volume") {
  std::string csv = header + "\n";
  int second = 0;
  for (const Tick &tick : ticks) {
    csv += std::to_string(second++) + "," + QuarterText(tick.ticks) + "," +
           VolumeText(tick.volume) + "\n";
  }
  return csv;
}

inline std::unique_ptr<CSessionArray>
ReferenceProfile(const std::vector<Tick> &ticks) {
  auto profile = std::make_unique<CSessionArray>();
  for (const Tick &tick : ticks) {
    profile->fnAddTick(tick.ticks, tick.volume);
  }
  profile->fnSortAndMerge();
  return profile;
}

// The host's CSV output, one row per level.
struct OutputRow {
  std::string price, high, low;
  double volume;
  int poc, valueArea;
};

inline std::vector<OutputRow> ParseCsvOutput(const std::string &text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line); // header
  std::vector<OutputRow> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) {
      f.push_back(field);
    }
    if (f.size() != 6) {
      return {};
    }
    rows.push_back({f[0], f[1], f[2], std::strtod(f[3].c_str(), nullptr),
                    std::atoi(f[4].c_str()), std::atoi(f[5].c_str())});
  }
  return rows;
}

#endif // VOLPROFILE_TESTS_TOOLS_REFERENCE_H
