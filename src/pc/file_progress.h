// How far the program has read a file it reads from its start, read call
// after read call with no seek between (DosFiles::sequentialRead): what a
// front end shows while a long read keeps the reader waiting.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

struct FileProgress {
  std::string name;            // as the program opened it
  std::uint64_t size = 0;      // bytes, when it was opened
  std::uint64_t position = 0;  // bytes read so far
  std::int64_t read_ns = 0;    // the emulated time those reads have taken
  friend bool operator==(const FileProgress&, const FileProgress&) = default;
};

}  // namespace pc
