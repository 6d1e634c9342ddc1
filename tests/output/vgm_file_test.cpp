// VGM output: each wait as its command, the header's counts and offsets,
// and the GD3 tag's strings in UTF-16LE.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/vgm_file.h"
#include "run_viewer.h"

namespace output {
namespace {

using testing_support::readFile;
using testing_support::TempDir;

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text += static_cast<char>(v);
  return text;
}

TEST(VgmWriter, EachWaitIsItsShortestCommandsAndLongOnesAreSplit) {
  struct Case {
    std::uint64_t samples;
    std::string commands;
  };
  const Case cases[] = {
      {0, ""},
      {1, bytes({0x70})},
      {16, bytes({0x7F})},
      {17, bytes({0x61, 0x11, 0x00})},
      {735, bytes({0x62})},
      {882, bytes({0x63})},
      {2422, bytes({0x61, 0x76, 0x09})},
      {65535, bytes({0x61, 0xFF, 0xFF})},
      {65536, bytes({0x61, 0xFF, 0xFF, 0x70})},
      {65535 + 882, bytes({0x61, 0xFF, 0xFF, 0x63})},
      {3 * 65535 + 100, bytes({0x61, 0xFF, 0xFF, 0x61, 0xFF, 0xFF, 0x61, 0xFF, 0xFF, 0x61, 0x64, 0x00})},
  };
  const TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    const std::string path = (folder / "waits.vgm").string();
    VgmWriter vgm(OutputFile(path), 3579545, {});
    vgm.write(0, 0x01, 0x20);
    vgm.write(c.samples, 0xB0, 0x31);
    vgm.finish(c.samples);
    const std::string file = readFile(path);
    const std::string expected = bytes({0x5A, 0x01, 0x20}) + c.commands + bytes({0x5A, 0xB0, 0x31, 0x66});
    EXPECT_EQ(file.substr(0x80, expected.size()), expected);
    EXPECT_EQ(le32(file, 0x18), c.samples);
  }
}

TEST(VgmWriter, HeaderCountsTheSamplesAndPointsAtTheLoopTheDataAndTheTag) {
  const TempDir folder;
  const std::string path = (folder / "tune.vgm").string();
  VgmTags tags;
  tags.track = "caf\xC3\xA9 \xF0\x9F\x8E\xB5 \xFF";  // é, U+1F3B5 (a surrogate pair), a byte that is not UTF-8
  tags.system = "AdLib";
  tags.converter = "zuv-music";
  tags.notes = "YM3812";
  VgmWriter vgm(OutputFile(path), 3579545, tags);
  vgm.write(0, 0x01, 0x20);
  vgm.write(0, 0xBD, 0x00);
  vgm.markLoop(2422);  // the loop point splits the wait before the next write
  vgm.write(4845, 0xA0, 0x6B);
  vgm.finish(7267);
  const std::string file = readFile(path);

  EXPECT_EQ(file.substr(0, 4), "Vgm ");
  EXPECT_EQ(le32(file, 0x04), file.size() - 0x04);
  EXPECT_EQ(le32(file, 0x08), 0x151u);
  EXPECT_EQ(le32(file, 0x18), 7267u);
  EXPECT_EQ(le32(file, 0x20), 7267u - 2422u);
  EXPECT_EQ(le32(file, 0x34) + 0x34, 0x80u);
  EXPECT_EQ(le32(file, 0x50), 3579545u);
  for (std::size_t at = 0x0C; at < 0x80; at += 4) {
    if (at != 0x14 && at != 0x18 && at != 0x1C && at != 0x20 && at != 0x34 && at != 0x50) {
      EXPECT_EQ(le32(file, at), 0u) << at;
    }
  }
  const std::string data = bytes({0x5A, 0x01, 0x20, 0x5A, 0xBD, 0x00, 0x61, 0x76, 0x09}) +
                           bytes({0x61, 0x77, 0x09, 0x5A, 0xA0, 0x6B, 0x61, 0x76, 0x09, 0x66});
  EXPECT_EQ(file.substr(0x80, data.size()), data);
  EXPECT_EQ(le32(file, 0x1C) + 0x1C, 0x80u + 9);

  const std::size_t gd3 = le32(file, 0x14) + 0x14;
  EXPECT_EQ(gd3, 0x80 + data.size());
  EXPECT_EQ(file.substr(gd3, 4), "Gd3 ");
  EXPECT_EQ(le32(file, gd3 + 4), 0x100u);
  EXPECT_EQ(le32(file, gd3 + 8), file.size() - gd3 - 12);
  std::vector<std::u16string> strings(1);
  for (std::size_t at = gd3 + 12; at + 1 < file.size(); at += 2) {
    const auto unit =
        static_cast<char16_t>(static_cast<std::uint8_t>(file[at]) | static_cast<std::uint8_t>(file[at + 1]) << 8);
    if (unit == 0) {
      strings.emplace_back();
    } else {
      strings.back() += unit;
    }
  }
  strings.pop_back();  // after the last string's end
  const std::vector<std::u16string> expected = {
      u"caf\u00E9 \U0001F3B5 \uFFFD", u"", u"", u"", u"AdLib", u"", u"", u"", u"", u"zuv-music", u"YM3812"};
  EXPECT_EQ(strings, expected);
}

TEST(VgmWriter, WithoutALoopTheLoopFieldsAreZero) {
  const TempDir folder;
  const std::string path = (folder / "once.vgm").string();
  VgmWriter vgm(OutputFile(path), 3579545, {});
  vgm.write(100, 0x01, 0x20);
  vgm.finish(200);
  const std::string file = readFile(path);
  EXPECT_EQ(le32(file, 0x1C), 0u);
  EXPECT_EQ(le32(file, 0x20), 0u);
  EXPECT_EQ(le32(file, 0x18), 200u);
}

}  // namespace
}  // namespace output
