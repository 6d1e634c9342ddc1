// The terminal input decoder on arbitrary bytes, fed in chunks the input
// chooses, with quiet spells between some of them. After a quiet spell
// nothing waits, and the chunking changes nothing: feeding the same bytes
// whole gives the same keys.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/terminal/key_decoder.h"

namespace {

using frontends::HostKey;
using frontends::terminal::KeyDecoder;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  KeyDecoder chunked;
  while (input.remaining_bytes() > 0) {
    // One stretch of input up to a quiet spell.
    std::vector<HostKey> chunked_keys;
    std::string stretch;
    do {
      const std::string chunk = input.ConsumeRandomLengthString(64);
      chunked.feed(chunk, chunked_keys);
      stretch += chunk;
    } while (input.remaining_bytes() > 0 && !input.ConsumeBool());
    chunked.inputQuiet(chunked_keys);
    check(!chunked.waiting());

    KeyDecoder whole;
    std::vector<HostKey> whole_keys;
    whole.feed(stretch, whole_keys);
    whole.inputQuiet(whole_keys);
    check(!whole.waiting());
    check(chunked_keys == whole_keys);
  }
  return 0;
}
