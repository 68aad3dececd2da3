// A small host: adds a handful of ticks and ranges, sorts and merges them into
// one level per price, and prints the levels.
#include <volprofile/volprofile.h>

#include <cstdio>

int main() {
  CSessionArray profile;
  profile.fnAddRange(5, 6, 4, 10.0);
  profile.fnAddTick(3, 20.0);
  profile.fnAddRange(5, 7, 5, 30.0);
  profile.fnAddTick(8, 40.0);
  profile.fnAddRange(3, 3, 1, 50.0);

  try {
    profile.fnSortAndMerge();
    std::printf("%8s %8s %8s %10s\n", "price", "high", "low", "volume");
    for (int i = 0; i < profile.fnGetSize(); ++i) {
      std::printf("%8s %8s %8s %10s\n", profile.fnGetPriceString(i).GetString(),
                  profile.fnGetHignString(i).GetString(),
                  profile.fnGetLowString(i).GetString(),
                  profile.fnGetVolumeString(i).GetString());
    }
    std::printf("largest volume: %g\n", profile.fnGetMaxVolume());
  } catch (CException *exception) {
    exception->Delete();
    std::fprintf(stderr, "quickstart: the profile could not be built\n");
    return 1;
  }
  return 0;
}
