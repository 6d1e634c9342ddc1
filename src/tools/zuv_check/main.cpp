// zuv-check [FILE]: the editor's check of an article file, by default
// zuv-05.txt in the current directory, against the layout. Prints
// each problem with its line number, the map of what each section shows and
// a verdict. Exit status: 0 fit to publish, 1 not fit, 2 the file cannot be
// read (or a bad command line, or the report cannot be written). The file is
// only ever opened for reading.
#include <iostream>
#include <string>

#include "article/article.h"
#include "output/message_text.h"
#include "tools/command_line.h"
#include "tools/input_file.h"
#include "tools/zuv_check/article_check.h"

namespace {

constexpr int kStatusFit = 0;
constexpr int kStatusNotFit = 1;
constexpr int kStatusUnreadable = 2;

// The viewer reads the article a line at a time and indexes its first 1,048
// lines; an issue's article is tens of KB. The check reads the file whole, so
// it refuses a size no article comes near.
constexpr std::size_t kMostArticleBytes = 16 * 1024 * 1024;

constexpr tools::ToolText kTool{"zuv-check",
                                "usage: zuv-check [FILE]   (default: zuv-05.txt in the current directory)\n"
                                "Checks an article file against the issue's layout: each problem with its line,\n"
                                "the map of what each section shows, and a verdict.\n"
                                "  -h, --help     this text\n"
                                "      --version  the version\n"
                                "Exit status: 0 fit to publish, 1 not fit, 2 the file cannot be read (or a wrong\n"
                                "command line, or the report cannot be written).\n",
                                kStatusUnreadable};

}  // namespace

int main(int argc, char** argv) {
  int first_operand = 0;
  if (const auto status = tools::readCommonOptions(argc, argv, kTool, first_operand)) return *status;
  if (argc - first_operand > 1) return tools::usageError(kTool, "one FILE at most");
  const std::string path = first_operand < argc ? argv[first_operand] : std::string(article::kArticleFileName);

  try {
    const auto bytes = tools::readInputFile(
        path, kMostArticleBytes,
        "zuv-check reads up to " + tools::withThousands(kMostArticleBytes) + " bytes (the viewer indexes " +
            tools::withThousands(article::kLineIndexRoom) + " lines; an issue's article is tens of KB)");
    const std::string name = output::escaped(path);
    const tools::ArticleReport report = tools::checkArticle(bytes, name);
    std::cout << tools::formatReport(report, name);
    if (!tools::flushStandardOutput(kTool.name)) return kStatusUnreadable;
    return report.fitToPublish() ? kStatusFit : kStatusNotFit;
  } catch (const tools::InputError& error) {
    std::cerr << "zuv-check: " << error.what() << "\n";
    return kStatusUnreadable;
  }
}
