// A VGM file (Video Game Music, version 1.51) of one YM3812: the chip's
// register writes, each on its sample at 44,100 Hz, a loop point and a GD3
// tag, written through the one output writer.
//
// The 128-byte header of version 1.51; every number is unsigned 32-bit
// little-endian, and an offset counts from the offset field's own place:
//
//   00h "Vgm "            04h end of file - 04h    08h version 00000151h
//   14h GD3 tag - 14h     18h samples in all        1Ch loop point - 1Ch (0: no loop)
//   20h samples from the loop point to the end      34h data - 34h (4Ch: the data follows the header)
//   50h YM3812 clock in Hz                          every other field 0 (no other chip)
//
// The data: 5Ah rr vv  the value vv to register rr
//           61h nn nn  wait nnnn samples (0..65535, little-endian)
//           62h        wait 735 samples     63h  wait 882 samples
//           7nh        wait n + 1 samples   66h  the end of the data
//
// The GD3 tag (version 1.00) follows the data: "Gd3 ", 00000100h, the
// length of what follows, then eleven strings in UTF-16LE, each ended by a
// 16-bit 0: the track's name in English and in Japanese, the game's, the
// system's, the author's, the release date, who made the file, notes. The
// Japanese names are left empty.
//
// The whole file is made in memory and written at the end: its header
// counts what follows, and the output may be a pipe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_file.h"

namespace output {

// In UTF-8; a byte that is not UTF-8 becomes U+FFFD.
struct VgmTags {
  std::string track;
  std::string game;
  std::string system;
  std::string author;
  std::string date;
  std::string converter;  // who (or what) made the file
  std::string notes;
};

class VgmWriter {
 public:
  VgmWriter(OutputFile file, std::uint32_t ym3812_clock_hz, VgmTags tags);

  // A register write on `sample`, which is not before the last one's.
  void write(std::uint64_t sample, std::uint8_t reg, std::uint8_t value);
  // The loop starts on `sample`: a player goes on from here after the end.
  void markLoop(std::uint64_t sample);
  // Waits to `end_sample`, ends the data, writes the file and commits it.
  // Throws OutputError, also for a file too long for its 32-bit counts.
  void finish(std::uint64_t end_sample);

 private:
  void waitUntil(std::uint64_t sample);

  OutputFile file_;
  std::uint32_t clock_hz_;
  VgmTags tags_;
  std::vector<std::uint8_t> data_;
  std::uint64_t sample_ = 0;  // where the data has waited to
  bool looped_ = false;
  std::uint64_t loop_offset_ = 0;  // in data_
  std::uint64_t loop_sample_ = 0;
};

}  // namespace output
