// The libFuzzer entry point for one target, chosen at compile time with
// -DQUILLROW_FUZZ_TARGET=FuzzX.
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QUILLROW_FUZZ_TARGET(data, size);
  return 0;
}
