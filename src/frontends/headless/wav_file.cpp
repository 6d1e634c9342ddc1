/*
 * Writes mono 16-bit samples as a WAVE file: the 44-byte header and the sample bytes are built in
 * memory, then written together over whatever the path held.
 */
#include "frontends/headless/wav_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace frontends {

namespace {

void putLe(std::string& out, std::uint32_t value, int bytes) {
  // Lowest byte first on any host: 0x1234 in two bytes goes out as 34 12.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool writeWav(const std::filesystem::path& path, std::span<const std::int16_t> samples, int sample_rate,
              std::string* error) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string header;
  header += "RIFF";
  // The size counts what follows this field, 36 more header bytes and the data: 1000 samples give
  // 2036.
  putLe(header, 36 + data_bytes, 4);
  header += "WAVEfmt ";
  putLe(header, 16, 4);                                          // fmt chunk size
  putLe(header, 1, 2);                                           // PCM
  putLe(header, 1, 2);                                           // mono
  putLe(header, static_cast<std::uint32_t>(sample_rate), 4);
  putLe(header, static_cast<std::uint32_t>(sample_rate) * 2, 4);  // bytes a second
  putLe(header, 2, 2);                                           // block align
  putLe(header, 16, 2);                                          // bits a sample
  header += "data";
  putLe(header, data_bytes, 4);

  std::string body;
  body.reserve(data_bytes);
  for (std::int16_t s : samples) putLe(body, static_cast<std::uint16_t>(s), 2);

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << header << body;
  file.close();
  // The close flushes, so a failed open, write or flush shows in this one test.
  if (!file) {
    if (error) *error = path.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace frontends
