// A RIFF WAVE file of 16-bit mono samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace frontends {

bool writeWav(const std::filesystem::path& path, std::span<const std::int16_t> samples, int sample_rate,
              std::string* error);

}  // namespace frontends
