// The line index and the line reader on arbitrary file contents: the bytes
// become zuv-05.txt in a scratch directory, indexStep runs to the end of the
// file and readArticleLine reads lines whose numbers come from the input,
// in range or not. Each result is held against the file itself.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "article/article.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kCr = 13;

const fs::path& scratchDirectory() {
  static const fs::path directory = [] {
    std::string pattern = (fs::temp_directory_path() / "zuv-fuzz-article-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return directory;
}

void removeScratchDirectory() {
  std::error_code ignored;
  fs::remove_all(scratchDirectory(), ignored);
}

// Where line n starts when every CR ends a line and the next starts two bytes
// on, and how many lines the index then holds.
struct ExpectedIndex {
  std::uint32_t offsets[article::kLineIndexRoom + 1] = {};
  int lineCount = 1;
};

ExpectedIndex expectedIndex(std::string_view file) {
  ExpectedIndex expected;
  for (std::size_t p = 0; p < file.size(); ++p) {
    if (static_cast<std::uint8_t>(file[p]) != kCr || expected.lineCount == article::kLineIndexRoom) continue;
    expected.offsets[++expected.lineCount] = static_cast<std::uint32_t>(p + 2);
  }
  return expected;
}

// The line as the file holds it: from its offset up to and including its CR,
// at most 255 bytes kept.
std::string_view expectedLine(std::string_view file, std::uint32_t offset) {
  if (offset >= file.size()) return {};
  std::string_view rest = file.substr(offset);
  const std::size_t cr = rest.find(static_cast<char>(kCr));
  if (cr != std::string_view::npos) rest = rest.substr(0, cr + 1);
  return rest.substr(0, std::min<std::size_t>(rest.size(), article::kMaxLineLength));
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratchDirectory();
  std::atexit(removeScratchDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  std::ofstream(scratchDirectory() / article::kArticleFileName, std::ios::binary | std::ios::trunc)
      .write(file.data(), static_cast<std::streamsize>(file.size()));

  pc::NullFrontEnd front_end;
  pc::MachineConfig config;
  config.speed = pc::kHostSpeed;
  config.current_directory = scratchDirectory();
  pc::Machine machine(config, front_end);
  article::Article article;
  try {
    article::openArticle(article, machine);
    // A call that does not reach the end reads at least one byte.
    std::size_t calls = 0;
    while (!article::indexStep(article)) check(++calls <= size);
    check(article::indexStep(article));

    const ExpectedIndex expected = expectedIndex(file);
    check(article.index.lineCount == expected.lineCount);
    for (int n = 1; n <= expected.lineCount; ++n) {
      check(article.index.lineOffset[static_cast<std::size_t>(n)] == expected.offsets[n]);
    }

    // Line numbers to read: the first and the last indexed, one past them,
    // and 16-bit numbers taken from the input's last bytes.
    std::int16_t numbers[8] = {1, static_cast<std::int16_t>(expected.lineCount),
                               static_cast<std::int16_t>(expected.lineCount + 1), 0};
    for (std::size_t i = 0; i < 5 && 2 * i + 1 < size; ++i) {
      numbers[3 + i] = static_cast<std::int16_t>(data[size - 1 - 2 * i] | (data[size - 2 - 2 * i] << 8));
    }
    for (const std::int16_t n : numbers) {
      const article::ArticleLine line = article::readArticleLine(article, n);
      const bool indexed = n >= 1 && n <= expected.lineCount;
      check(line.view() == (indexed ? expectedLine(file, expected.offsets[n]) : std::string_view{}));
    }
    article::closeArticle(article);
  } catch (const pc::ProgramExit&) {
    // A failing DOS call ends the program: a valid outcome, not a fault.
  }
  return 0;
}
