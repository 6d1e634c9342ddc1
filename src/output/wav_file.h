// A RIFF WAVE file of 16-bit mono samples, streamed to an OutputFile as the
// samples are made, so a long recording takes no more memory than a short.
//
// Data past the 4 GB a RIFF header can count is written as RF64 (EBU Tech
// 3306): the header then carries a ds64 chunk with 64-bit sizes. Where the
// length is not known at the start, the header reserves room for that chunk
// as a JUNK chunk, which every WAVE reader skips, and it becomes ds64 only
// if the data grows past 4 GB.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "output/output_file.h"

namespace output {

enum class WavLength {
  exact,   // exactly most_samples will be written: the header is final at once
  atMost,  // at most most_samples: the header is completed at the end
};

// The header for `data_bytes` of samples. reserve_ds64: room for a ds64 chunk
// even when the data fits a RIFF header. unknown_length: sizes as FFFFFFFFh,
// the streaming convention for a length not known, for an output that
// cannot seek back.
std::string wavHeader(int sample_rate, std::uint64_t data_bytes, bool reserve_ds64, bool unknown_length = false);

class WavWriter {
 public:
  // Throws OutputError.
  WavWriter(OutputFile file, int sample_rate, std::uint64_t most_samples, WavLength length);

  void write(std::span<const std::int16_t> samples);  // throws OutputError
  // Completes the header where the file can seek, then commits it; throws
  // OutputError.
  void finish();
  const std::string& path() const { return file_.path(); }

 private:
  OutputFile file_;
  int sample_rate_;
  bool header_final_;
  bool reserve_ds64_;
  std::uint64_t samples_ = 0;
};

}  // namespace output
