/*
 * Builds a sound file's header and streams the samples behind it, then goes back to correct the
 * sizes where needed. The constructor picks the header layout from the length mode, the most
 * samples expected and whether the file can seek. write counts what it puts out, and finish
 * rewrites an unfinished header from that count before committing. Both headers must have the same
 * length, 44 bytes plain or 80 with the extra chunk, because the samples start right after.
 */
#include "output/wav_file.h"

#include <array>

#include "output/message_text.h"

namespace output {

namespace {

constexpr std::uint64_t kRiffLimit = 0xFFFFFFFF;
constexpr std::uint32_t kDs64Bytes = 28;  // RIFF size, data size, sample count, empty table
constexpr std::uint32_t kFmtBytes = 16;

// Low byte first on any host: 44100 (AC44h) in 4 bytes gives 44 AC 00 00.
void putLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The RIFF size of a header without a ds64 or JUNK chunk.
std::uint64_t plainRiffBytes(std::uint64_t data_bytes) { return 4 + 8 + kFmtBytes + 8 + data_bytes; }

}  // namespace

std::string wavHeader(int sample_rate, std::uint64_t data_bytes, bool reserve_ds64, bool unknown_length) {
  const std::uint64_t chunk_room = 8 + kDs64Bytes;
  // Without a reserved chunk, 4294967258 data bytes still fit (RIFF size 4294967294) and one more
  // sample does not; reserving lowers that bound by 36 bytes.
  const bool rf64 = plainRiffBytes(data_bytes) + (reserve_ds64 ? chunk_room : 0) > kRiffLimit;
  const bool has_chunk = rf64 || reserve_ds64;
  const std::uint64_t riff_bytes = plainRiffBytes(data_bytes) + (has_chunk ? chunk_room : 0);
  std::string header;
  header += rf64 ? "RF64" : "RIFF";
  putLe(header, rf64 || unknown_length ? kRiffLimit : riff_bytes, 4);
  header += "WAVE";
  if (has_chunk) {
    header += rf64 ? "ds64" : "JUNK";
    putLe(header, kDs64Bytes, 4);
    putLe(header, rf64 ? riff_bytes : 0, 8);
    putLe(header, rf64 ? data_bytes : 0, 8);
    putLe(header, rf64 ? data_bytes / 2 : 0, 8);  // sample frames, one channel of two bytes
    putLe(header, 0, 4);                          // no table of other chunk sizes
  }
  header += "fmt ";
  putLe(header, kFmtBytes, 4);
  putLe(header, 1, 2);  // PCM
  putLe(header, 1, 2);  // mono
  putLe(header, static_cast<std::uint32_t>(sample_rate), 4);
  putLe(header, static_cast<std::uint32_t>(sample_rate) * 2, 4);  // bytes a second
  putLe(header, 2, 2);                                            // block align
  putLe(header, 16, 2);                                           // bits a sample
  header += "data";
  putLe(header, rf64 || unknown_length ? kRiffLimit : data_bytes, 4);
  return header;
}

// The later initialisers ask file_, not the moved-from parameter, so file_ must stay declared
// before them.
WavWriter::WavWriter(OutputFile file, int sample_rate, std::uint64_t most_samples, WavLength length)
    : file_(std::move(file)),
      sample_rate_(sample_rate),
      header_final_(length == WavLength::exact || !file_.seekable()),
      reserve_ds64_(length == WavLength::atMost && file_.seekable() && plainRiffBytes(most_samples * 2) > kRiffLimit) {
  file_.write(
      wavHeader(sample_rate, most_samples * 2, reserve_ds64_, length == WavLength::atMost && !file_.seekable()));
}

void WavWriter::write(std::span<const std::int16_t> samples) {
  std::array<std::uint8_t, 4096> bytes;
  while (!samples.empty()) {
    // 5000 samples go out as blocks of 2048, 2048 and 904.
    const std::size_t count = std::min(samples.size(), bytes.size() / 2);
    for (std::size_t i = 0; i < count; ++i) {
      const auto sample = static_cast<std::uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<std::uint8_t>(sample);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    file_.write(std::span(bytes).first(2 * count));
    samples_ += count;
    samples = samples.subspan(count);
  }
}

void WavWriter::finish() {
  if (!header_final_) {
    // An RF64 header is 36 bytes longer than the plain one already written, so it would overwrite
    // the first 18 samples.
    if (!reserve_ds64_ && plainRiffBytes(samples_ * 2) > kRiffLimit) {
      throw OutputError(escaped(file_.path()) + ": more sound than a WAV file of this length can hold");
    }
    file_.seek(0);
    file_.write(wavHeader(sample_rate_, samples_ * 2, reserve_ds64_));
  }
  file_.commit();
}

}  // namespace output
