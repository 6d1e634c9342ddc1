// WAV output: the header a reader sees for each length, and the samples as
// streamed, for a length known at the start and one completed at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/wav_file.h"
#include "run_viewer.h"

namespace output {
namespace {

using testing_support::readFile;
using testing_support::TempDir;

std::uint64_t le(const std::string& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  // Going from the last byte down puts the first byte lowest: 44 AC 00 00 gives 0xAC44, or 44100.
  // The cast keeps a char of 0x80 or more from being sign-extended into the higher bytes.
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

TEST(WavHeader, RiffUpTo4GbThenRf64WithItsSizesInDs64) {
  const std::uint64_t riff_limit = 0xFFFFFFFF;
  struct Case {
    std::uint64_t data_bytes;
    bool reserve;
    const char* form;
    const char* first_chunk;  // after "WAVE"
    std::size_t header_bytes;
  };
  const Case cases[] = {
      {2000, false, "RIFF", "fmt ", 44},
      {2000, true, "RIFF", "JUNK", 80},              // room kept, skipped by readers
      {riff_limit - 36, false, "RIFF", "fmt ", 44},  // the largest plain RIFF
      {riff_limit - 35, false, "RF64", "ds64", 80},
      {riff_limit - 72, true, "RIFF", "JUNK", 80},  // the largest with room kept
      {riff_limit - 71, true, "RF64", "ds64", 80},
      {5'000'000'000, false, "RF64", "ds64", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_bytes);
    const std::string header = wavHeader(44100, c.data_bytes, c.reserve);
    ASSERT_EQ(header.size(), c.header_bytes);
    EXPECT_EQ(header.substr(0, 4), c.form);
    EXPECT_EQ(header.substr(8, 4), "WAVE");
    EXPECT_EQ(header.substr(12, 4), c.first_chunk);
    EXPECT_EQ(header.substr(header.size() - 8, 4), "data");
    // The RIFF size leaves out the first 8 bytes of the file: 2000 data bytes after a 44-byte
    // header give 2036. That is why the limits above lie at 36 and 72 bytes below the largest
    // 32-bit number, for headers of 44 and 80 bytes.
    const std::uint64_t riff_bytes = c.header_bytes - 8 + c.data_bytes;
    if (std::string(c.form) == "RIFF") {
      EXPECT_EQ(le(header, 4, 4), riff_bytes);
      EXPECT_EQ(le(header, header.size() - 4, 4), c.data_bytes);
    } else {
      // In RF64 both 32-bit size fields hold 0xFFFFFFFF, which sends the reader to the 64-bit
      // sizes in ds64.
      EXPECT_EQ(le(header, 4, 4), riff_limit);
      EXPECT_EQ(le(header, header.size() - 4, 4), riff_limit);
      // The 28 bytes are three 64-bit numbers and a 32-bit table length. With its own 8-byte chunk
      // header that makes 36, the difference between the two header sizes.
      EXPECT_EQ(le(header, 16, 4), 28u);
      EXPECT_EQ(le(header, 20, 8), riff_bytes);
      EXPECT_EQ(le(header, 28, 8), c.data_bytes);
      EXPECT_EQ(le(header, 36, 8), c.data_bytes / 2);  // mono 16-bit sample frames
    }
    // The chunk starts at 12 in the short header and at 48 in the long one, so it is searched for;
    // the offsets below count from its name.
    const std::size_t fmt = header.find("fmt ");
    EXPECT_EQ(le(header, fmt + 8, 2), 1u);   // PCM
    EXPECT_EQ(le(header, fmt + 10, 2), 1u);  // mono
    EXPECT_EQ(le(header, fmt + 12, 4), 44100u);
    EXPECT_EQ(le(header, fmt + 22, 2), 16u);
  }
}

TEST(WavWriter, StreamsSamplesAndCompletesTheHeaderAtTheEnd) {
  const std::vector<std::int16_t> samples = {1, -2, 0x1234, -32768, 32767};
  struct Case {
    WavLength length;
    std::uint64_t most_samples;
    std::size_t header_bytes;
  };
  const Case cases[] = {
      {WavLength::exact, samples.size(), 44},
      {WavLength::atMost, 1000, 44},
      {WavLength::atMost, 3'000'000'000, 80},  // could pass 4 GB: room for ds64 kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.most_samples);
    TempDir dir;
    // For atMost the number is only a bound: 1000 samples are 2000 bytes and need no room, while
    // 3,000,000,000 samples are 6 GB.
    WavWriter wav(OutputFile((dir / "out.wav").string()), 44100, c.most_samples, c.length);
    // The samples arrive in pieces of two and three, which must join without a gap.
    wav.write(std::span(samples).first(2));
    wav.write(std::span(samples).subspan(2));
    // The file is read at its path while `wav` still exists, so finish() itself has to put it
    // there.
    wav.finish();
    const std::string bytes = readFile(dir / "out.wav");
    ASSERT_EQ(bytes.size(), c.header_bytes + 10);
    // The header must give the 10 bytes actually written, not the bound announced at the start. In
    // the last case the reserved room stays as JUNK, because the result is small.
    EXPECT_EQ(bytes.substr(0, c.header_bytes), wavHeader(44100, 10, c.header_bytes == 80));
    // The explicit length is needed because the bytes contain zeros. Each sample has its low byte
    // first: -2 is FE FF and 0x1234 is 34 12.
    EXPECT_EQ(bytes.substr(c.header_bytes), std::string("\x01\x00\xFE\xFF\x34\x12\x00\x80\xFF\x7F", 10));
  }
}

}  // namespace
}  // namespace output
