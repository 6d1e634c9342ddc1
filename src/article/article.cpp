#include "article/article.h"

#include "console/runtime.h"

namespace article {

namespace {

constexpr int kLinesPerIndexStep = 3;

// One DOS read of one byte; false at the end of the file.
bool readByte(Article& article, std::uint8_t& byte, std::string_view location) {
  const pc::DosResult result = article.machine->dosReadByte(article.handle, &byte);
  if (!result.ok()) console::runtimeError(*article.machine, result.error, location);
  return result.value == 1;
}

// Reads up to and including the next CR; false when the end of the file
// came first.
bool scanLine(Article& article) {
  LineIndex& index = article.index;
  std::uint8_t byte = 0;
  while (readByte(article, byte, "indexStep")) {
    ++index.bytesRead;
    if (byte != kCarriageReturn) continue;
    // Lines beyond the index's room are not indexed.
    if (index.lineCount < kLineIndexRoom) {
      ++index.lineCount;
      const std::size_t cr_offset = index.bytesRead - 1;
      index.lineOffset[static_cast<std::size_t>(index.lineCount)] =
          static_cast<std::uint32_t>(nextLineStart(cr_offset));
    }
    return true;
  }
  return false;
}

}  // namespace

void openArticle(Article& article, pc::Machine& machine) {
  article.machine = &machine;
  const pc::DosResult result = machine.dosOpen(kArticleFileName);
  if (!result.ok()) console::runtimeError(machine, result.error, "openArticle");
  article.handle = result.value;
  article.index = LineIndex{};
}

bool indexStep(Article& article) {
  bool end_of_file = false;
  for (int scan = 0; scan < kLinesPerIndexStep; ++scan) end_of_file = !scanLine(article);
  return end_of_file;
}

ArticleLine readArticleLine(Article& article, std::int16_t line_number) {
  ArticleLine line;
  // A line that indexing never reached has no offset: it reads as an empty
  // line rather than as a copy of line 1.
  if (line_number < 1 || line_number > article.index.lineCount) return line;
  const pc::DosResult seek =
      article.machine->dosSeek(article.handle, article.index.lineOffset[static_cast<std::size_t>(line_number)]);
  if (!seek.ok()) console::runtimeError(*article.machine, seek.error, "readArticleLine");
  std::uint8_t byte = 0;
  while (readByte(article, byte, "readArticleLine")) {
    if (line.length < kMaxLineLength) line.text[static_cast<std::size_t>(line.length++)] = static_cast<char>(byte);
    if (byte == kCarriageReturn) break;
  }
  return line;
}

void closeArticle(Article& article) {
  const pc::DosResult result = article.machine->dosClose(article.handle);
  if (!result.ok()) console::runtimeError(*article.machine, result.error, "closeArticle");
}

}  // namespace article
