#include "output/vgm_file.h"

#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "pc/cp437.h"

namespace output {

namespace {

constexpr std::size_t kHeaderSize = 0x80;
constexpr std::uint32_t kVersion = 0x151;
constexpr std::uint32_t kGd3Version = 0x100;

// Header fields.
constexpr std::size_t kEndOfFileField = 0x04;
constexpr std::size_t kVersionField = 0x08;
constexpr std::size_t kGd3Field = 0x14;
constexpr std::size_t kTotalSamplesField = 0x18;
constexpr std::size_t kLoopOffsetField = 0x1C;
constexpr std::size_t kLoopSamplesField = 0x20;
constexpr std::size_t kDataOffsetField = 0x34;
constexpr std::size_t kYm3812ClockField = 0x50;

// Commands.
constexpr std::uint8_t kYm3812Write = 0x5A;
constexpr std::uint8_t kWait = 0x61;
constexpr std::uint8_t kWait735 = 0x62;
constexpr std::uint8_t kWait882 = 0x63;
constexpr std::uint8_t kShortWait = 0x70;  // + n: n + 1 samples
constexpr std::uint8_t kEnd = 0x66;
constexpr std::uint64_t kLongestWait = 0xFFFF;
constexpr std::uint64_t kLongestShortWait = 16;

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void append32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.resize(bytes.size() + 4);
  put32(bytes, bytes.size() - 4, value);
}

void appendUnit(std::vector<std::uint8_t>& bytes, std::uint32_t unit) {
  bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// A GD3 string: UTF-16LE, ended by a 16-bit 0.
void appendGd3String(std::vector<std::uint8_t>& bytes, std::string_view text) {
  while (!text.empty()) {
    const std::optional<pc::DecodedUtf8> decoded = pc::decodeUtf8(text);
    const std::uint32_t code = decoded ? decoded->character : 0xFFFD;
    text.remove_prefix(decoded ? decoded->length : 1);
    if (code < 0x10000) {
      appendUnit(bytes, code);
    } else {
      appendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10));
      appendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  appendUnit(bytes, 0);
}

std::vector<std::uint8_t> gd3Tag(const VgmTags& tags) {
  std::vector<std::uint8_t> strings;
  const std::string_view none;
  for (std::string_view text :
       {std::string_view(tags.track), none, std::string_view(tags.game), none, std::string_view(tags.system), none,
        std::string_view(tags.author), none, std::string_view(tags.date), std::string_view(tags.converter),
        std::string_view(tags.notes)}) {
    appendGd3String(strings, text);
  }
  std::vector<std::uint8_t> tag = {'G', 'd', '3', ' '};
  append32(tag, kGd3Version);
  append32(tag, static_cast<std::uint32_t>(strings.size()));
  tag.insert(tag.end(), strings.begin(), strings.end());
  return tag;
}

}  // namespace

VgmWriter::VgmWriter(OutputFile file, std::uint32_t ym3812_clock_hz, VgmTags tags)
    : file_(std::move(file)), clock_hz_(ym3812_clock_hz), tags_(std::move(tags)) {}

void VgmWriter::waitUntil(std::uint64_t sample) {
  std::uint64_t samples = sample - sample_;
  sample_ = sample;
  while (samples > 0) {
    const std::uint64_t wait = samples < kLongestWait ? samples : kLongestWait;
    if (wait <= kLongestShortWait) {
      data_.push_back(static_cast<std::uint8_t>(kShortWait + wait - 1));
    } else if (wait == 735) {
      data_.push_back(kWait735);
    } else if (wait == 882) {
      data_.push_back(kWait882);
    } else {
      data_.insert(data_.end(), {kWait, static_cast<std::uint8_t>(wait & 0xFF), static_cast<std::uint8_t>(wait >> 8)});
    }
    samples -= wait;
  }
}

void VgmWriter::write(std::uint64_t sample, std::uint8_t reg, std::uint8_t value) {
  waitUntil(sample);
  data_.insert(data_.end(), {kYm3812Write, reg, value});
}

void VgmWriter::markLoop(std::uint64_t sample) {
  waitUntil(sample);
  looped_ = true;
  loop_offset_ = data_.size();
  loop_sample_ = sample;
}

void VgmWriter::finish(std::uint64_t end_sample) {
  waitUntil(end_sample);
  data_.push_back(kEnd);
  const std::vector<std::uint8_t> tag = gd3Tag(tags_);
  const std::uint64_t gd3_at = kHeaderSize + data_.size();
  const std::uint64_t length = gd3_at + tag.size();
  if (length > std::numeric_limits<std::uint32_t>::max() || sample_ > std::numeric_limits<std::uint32_t>::max()) {
    throw OutputError(file_.path() + ": too long for a VGM file, whose counts are 32-bit");
  }
  std::vector<std::uint8_t> header(kHeaderSize, 0);
  header[0] = 'V', header[1] = 'g', header[2] = 'm', header[3] = ' ';
  put32(header, kEndOfFileField, length - kEndOfFileField);
  put32(header, kVersionField, kVersion);
  put32(header, kGd3Field, gd3_at - kGd3Field);
  put32(header, kTotalSamplesField, sample_);
  if (looped_) {
    put32(header, kLoopOffsetField, kHeaderSize + loop_offset_ - kLoopOffsetField);
    put32(header, kLoopSamplesField, sample_ - loop_sample_);
  }
  put32(header, kDataOffsetField, kHeaderSize - kDataOffsetField);
  put32(header, kYm3812ClockField, clock_hz_);
  file_.write(header);
  file_.write(data_);
  file_.write(tag);
  file_.commit();
}

}  // namespace output
