// Reading a tool's input file whole, bounded: a directory is refused before
// any read, a regular file by its size, and anything that streams (a FIFO,
// a device such as /dev/zero) after one byte more than the tool can use, so
// no input ever makes a tool read without end or grow without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// message "PATH: reason", e.g. "song.hsc: Is a directory"
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of the file at `path`, at most `most_bytes` of them. A larger
// input throws "PATH: too large: " + what_fits (what_fits says what the
// tool can use, e.g. "a capture script is at most 1,048,576 bytes").
std::vector<std::uint8_t> readInputFile(const std::string& path, std::size_t most_bytes, std::string_view what_fits);

// 1048576 as "1,048,576".
std::string withThousands(std::uint64_t value);

}  // namespace tools
