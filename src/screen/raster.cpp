#include "screen/raster.h"

#include <algorithm>

#include "music/player_status.h"

namespace screen {

namespace {

// One period of trunc((sin(i * pi / 32) + 1) * 80), i = 0..63, as the
// original computed it in a floating-point format with a 40-bit significand:
// there sin(pi / 2) comes out just below 1 and sin(2 pi) exactly 0, so entry
// 16 is 159 and entry 64 (= entry 0) is 80, where double precision gives 160
// and 79. Stored rather than computed so that these entries come out right.
constexpr std::array<std::uint16_t, 64> kSinePeriod = {
    80,  87,  95,  103, 110, 117, 124, 130, 136, 141, 146, 150, 153, 156, 158, 159,  //
    159, 159, 158, 156, 153, 150, 146, 141, 136, 130, 124, 117, 110, 103, 95,  87,   //
    80,  72,  64,  56,  49,  42,  35,  29,  23,  18,  13,  9,   6,   3,   1,   0,    //
    0,   0,   1,   3,   6,   9,   13,  18,  23,  29,  35,  42,  49,  56,  64,  72,   //
};

constexpr std::int16_t kTopLevel = music::kTopMusicLevel;

// Each bar line: wait for the start of its horizontal blanking, change the
// colour there, and let the blanking end.
void drawBarLine(pc::Machine& machine, const RasterState& raster, int intensity) {
  machine.waitInputStatus(pc::kStatusDisplayDisabled, pc::kStatusDisplayDisabled);
  setRasterColour(machine, raster.rasterChannel, static_cast<std::uint8_t>(intensity));
  machine.waitInputStatus(pc::kStatusDisplayDisabled, 0);
}

struct WriteAt {
  int column;
  int row;
  std::uint8_t character;
};

constexpr std::array<WriteAt, 8> kEdgeReply = {{
    {1, 1, 'Y'},
    {1, 2, 'o'},
    {1, 3, 'u'},
    {80, 1, 'r'},
    {80, 2, 'a'},
    {80, 3, 'n'},
    {80, 4, 'g'},
    {80, 5, '?'},
}};

}  // namespace

void buildSineTable(RasterState& raster) {
  // rasterPhase is the counter, so it is left at 127.
  for (int entry = 0; entry < kSineTableSize; ++entry) {
    raster.rasterPhase = static_cast<std::uint8_t>(entry);
    raster.sineTable[raster.rasterPhase] = kSinePeriod[raster.rasterPhase % kSinePeriod.size()];
  }
}

bool rasterWordTyped(const RasterState& raster) { return raster.keyWordBuffer == kRasterWord; }

void drawRasterFrame(pc::Machine& machine, RasterState& raster, std::int16_t level) {
  machine.disableInterrupts();

  machine.waitInputStatus(pc::kStatusVerticalRetrace, pc::kStatusVerticalRetrace);
  machine.waitInputStatus(pc::kStatusVerticalRetrace, 0);

  // The dark run before the bar shrinks as the bar grows, so the bar swells
  // about a middle line that only the table moves.
  const int lines_before = raster.sineTable[raster.rasterPhase & (kSineTableSize - 1)] + (kTopLevel - level);
  for (int line = 0; line <= lines_before; ++line) {
    machine.waitInputStatus(pc::kStatusDisplayDisabled, 0);
    machine.waitInputStatus(pc::kStatusDisplayDisabled, pc::kStatusDisplayDisabled);
  }

  for (int intensity = 0; intensity <= level; ++intensity) drawBarLine(machine, raster, intensity);
  for (int intensity = level; intensity >= 0; --intensity) drawBarLine(machine, raster, intensity);

  setDacColour(machine, kRasterRegister, 0, 0, 0);
  ++raster.rasterPhase;

  machine.enableInterrupts();
}

void cycleRasterChannel(RasterState& raster) {
  const int next = raster.rasterChannel + 1;
  raster.rasterChannel = next > kRasterBlue ? kRasterRed : static_cast<std::uint8_t>(next);
}

void pushTypedKey(RasterState& raster, console::Console& console, std::uint8_t c) {
  KeyWordBuffer& buffer = raster.keyWordBuffer;
  std::shift_left(buffer.begin(), buffer.end(), 1);
  buffer.back() = c;
  if (buffer == kReplyWord) writeEdgeReply(console);
}

void writeEdgeReply(console::Console& console) {
  for (const WriteAt& write : kEdgeReply) {
    console::setCursor(console, write.column, write.row);
    console::writeChar(console, write.character);
  }
}

}  // namespace screen
