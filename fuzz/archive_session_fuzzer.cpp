// Loading a CArray<CSession> from arbitrary bytes; see archive_load_fuzzer.h.
#include "archive_load_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzing::FuzzArchiveLoad<CSession, CSession &>(data, size);
  return 0;
}
