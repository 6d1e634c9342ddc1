// zuv-check [FILE]: the editor's check of an article file, by default
// zuv-05.txt in the current directory, against the issue's layout. Prints
// each problem with its line number, the map of what each section shows and
// a verdict. Exit status: 0 fit to publish, 1 not fit, 2 the file cannot be
// read (or a bad command line, or the report cannot be written). The file is
// only ever opened for reading.
//
// zuv-check --to-cp437 IN OUT: the UTF-8 article IN written to OUT in CP437,
// or, where a character has no CP437 form, each such character's place on
// standard error and nothing written. Exit status: 0 written, 1 refused, 2
// IN cannot be read or OUT cannot be written (or a bad command line, or OUT
// the very file IN is: the draft is never replaced by its lossy CP437 form).
//
// zuv-check --page ARTICLE [--force] [--from PAGE] OUT.html: the issue's
// page (the installed one, or PAGE) for ARTICLE, checked first: with the
// report and nothing written for an article not fit to publish, unless
// --force, when the page shows the findings. Exit status: 0 written, 1 not
// fit and not written, 2 ARTICLE or the page cannot be read or OUT cannot be written (or a
// bad command line).
//
// zuv-check --export text|markdown|html ARTICLE OUT: the whole issue as the
// reader reads it, section by section (issue_text.h), written to OUT.
// Exit status: 0 written, 2 ARTICLE cannot be read or OUT cannot be written
// (or a bad command line).
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "article/article.h"
#include "output/message_text.h"
#include "output/output_file.h"
#include "tools/command_line.h"
#include "tools/input_file.h"
#include "tools/zuv_check/article_check.h"
#include "tools/zuv_check/cp437_conversion.h"
#include "tools/zuv_check/issue_page.h"
#include "tools/zuv_check/issue_text.h"

namespace {

constexpr int kStatusFit = 0;
constexpr int kStatusNotFit = 1;
constexpr int kStatusUnreadable = 2;

// The viewer reads the article a line at a time and indexes its first 1,048
// lines; an issue's article is tens of KB. The check reads the file whole, so
// it refuses a size no article comes near.
constexpr std::size_t kMostArticleBytes = 16 * 1024 * 1024;

// A refusal names this many places, then how many more there are.
constexpr std::size_t kRefusalsNamed = 20;

constexpr tools::ToolText kTool{"zuv-check",
                                "usage: zuv-check [FILE]   (default: zuv-05.txt in the current directory)\n"
                                "       zuv-check --to-cp437 IN OUT\n"
                                "       zuv-check --page ARTICLE [--force] [--from PAGE] OUT.html\n"
                                "       zuv-check --export text|markdown|html ARTICLE OUT\n"
                                "Checks an article file against the issue's layout: each problem with its line,\n"
                                "the map of what each section shows, and a verdict.\n"
                                "      --to-cp437 IN OUT\n"
                                "                 write the UTF-8 article IN to OUT (- standard output) in code\n"
                                "                 page 437 with CR LF line ends, as the viewer shows it; OUT is\n"
                                "                 a new file, never IN itself; refused, with nothing written,\n"
                                "                 where a character has no CP437 or ASCII form or a CR no LF\n"
                                "      --page ARTICLE OUT.html\n"
                                "                 write the issue's page for ARTICLE, one HTML file that reads\n"
                                "                 it in any browser; not for an article not fit to publish\n"
                                "      --force    write the page all the same; it shows the findings\n"
                                "      --from PAGE\n"
                                "                 the page to start from (default: the installed zuv-05.html)\n"
                                "      --export text|markdown|html ARTICLE OUT\n"
                                "                 write the whole issue to OUT (- standard output) as the reader\n"
                                "                 reads it: the eight sections under their headings, the lines\n"
                                "                 as the window shows them, as plain text, Markdown or HTML\n"
                                "  -h, --help     this text\n"
                                "      --version  the version\n"
                                "Exit status: 0 fit to publish (or converted, or exported), 1 not fit (or\n"
                                "refused), 2 the file cannot be read (or a wrong command line, or an output\n"
                                "that cannot be written).\n",
                                kStatusUnreadable};

std::vector<std::uint8_t> readArticle(const std::string& path) {
  return tools::readInputFile(path, kMostArticleBytes,
                              "zuv-check reads up to " + tools::withThousands(kMostArticleBytes) +
                                  " bytes (the viewer indexes " + tools::withThousands(article::kLineIndexRoom) +
                                  " lines; an issue's article is tens of KB)");
}

// Whether `out_path` names, links followed, the very file (device and
// inode) `in_path` names. A path where nothing is yet names no file.
bool sameFile(const std::string& in_path, const std::string& out_path) {
  struct stat in_file {};
  struct stat out_file {};
  return out_path != "-" && ::stat(in_path.c_str(), &in_file) == 0 && ::stat(out_path.c_str(), &out_file) == 0 &&
         in_file.st_dev == out_file.st_dev && in_file.st_ino == out_file.st_ino;
}

// "4 characters changed, 959 LF line ends made CR LF", what the conversion
// did beyond copying.
std::string changesText(const tools::zuv_check::Cp437Conversion& conversion) {
  std::string text =
      std::to_string(conversion.changed) + (conversion.changed == 1 ? " character" : " characters") + " changed";
  if (conversion.lfMadeCrLf > 0)
    text += ", " + std::to_string(conversion.lfMadeCrLf) +
            (conversion.lfMadeCrLf == 1 ? " LF line end" : " LF line ends") + " made CR LF";
  if (conversion.lastLineEnded) text += ", the last line ended with CR LF";
  return text;
}

int convertToCp437(const std::string& in_path, const std::string& out_path) {
  if (sameFile(in_path, out_path)) {
    std::cerr << "zuv-check: " << output::escaped(out_path) << " is " << output::quoted(in_path)
              << " itself: the CP437 form is written to a new file, keeping the draft, e.g. "
              << tools::zuv_check::conversionAdvice(output::escaped(in_path)) << "; nothing written\n";
    return kStatusUnreadable;
  }
  const tools::zuv_check::Cp437Conversion conversion = tools::zuv_check::convertUtf8ToCp437(readArticle(in_path));
  const std::string in_name = output::escaped(in_path);
  const std::string out_name = out_path == "-" ? std::string("standard output") : output::escaped(out_path);
  if (!conversion.converted()) {
    const std::vector<tools::zuv_check::Cp437Refusal>& refusals = conversion.refusals;
    for (std::size_t i = 0; i < std::min(refusals.size(), kRefusalsNamed); ++i) {
      const tools::zuv_check::Cp437Refusal& refusal = refusals[i];
      std::cerr << in_name << ":" << refusal.line << ":" << refusal.column << ": "
                << tools::zuv_check::describeRefusal(refusal) << "\n";
    }
    if (refusals.size() > kRefusalsNamed) std::cerr << "... and " << refusals.size() - kRefusalsNamed << " more\n";
    std::cerr << "zuv-check: " << in_name << " not converted: " << refusals.size()
              << (refusals.size() == 1 ? " character" : " characters") << " without a CP437 form; " << out_name
              << " not written\n";
    return kStatusNotFit;
  }
  output::writeOutputFile(
      out_path, std::string_view(reinterpret_cast<const char*>(conversion.bytes.data()), conversion.bytes.size()));
  std::cerr << "zuv-check: " << out_name << " written in CP437 with CR LF line ends: " << changesText(conversion)
            << "\n";
  return kStatusFit;
}

// The page the package installs, from the program's own folder.
std::string installedPage() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return ZUV_BIN_TO_PAGE;
  return (program.parent_path() / ZUV_BIN_TO_PAGE).lexically_normal().string();
}

// The issue's page is a few MB, the program's module in it.
constexpr std::size_t kMostPageBytes = 64 * 1024 * 1024;

int writePage(const std::string& article_path, const std::string& out_path, const std::string& page_path, bool force) {
  for (const std::string& input : {article_path, page_path}) {
    if (sameFile(input, out_path)) {
      std::cerr << "zuv-check: " << output::escaped(out_path) << " is " << output::quoted(input)
                << " itself, which the page is made from; nothing written\n";
      return kStatusUnreadable;
    }
  }
  const std::vector<std::uint8_t> article = readArticle(article_path);
  const std::string name = output::escaped(article_path);
  const tools::zuv_check::ArticleReport report = tools::zuv_check::checkArticle(article, name);
  if (!report.fitToPublish() && !force) {
    std::cout << tools::zuv_check::formatReport(report, name);
    if (!tools::flushStandardOutput(kTool.name)) return kStatusUnreadable;
    std::cerr << "zuv-check: " << output::escaped(out_path) << " not written: " << name
              << " is not fit to publish (--force writes the page, which then shows the findings)\n";
    return kStatusNotFit;
  }
  const std::vector<std::uint8_t> page =
      tools::readInputFile(page_path, kMostPageBytes, "the issue's page is a few MB");
  output::writeOutputFile(out_path, tools::zuv_check::pageWithArticle(
                                        std::string_view(reinterpret_cast<const char*>(page.data()), page.size()),
                                        output::escaped(page_path), article));
  std::cerr << "zuv-check: " << output::escaped(out_path) << " written: the page of " << name << ", \""
            << tools::zuv_check::pageWordsOf(article).title << "\""
            << (report.fitToPublish() ? std::string() : ", showing the findings (not fit to publish)") << "\n";
  return kStatusFit;
}

int exportIssue(tools::zuv_check::ExportForm form, const std::string& article_path, const std::string& out_path) {
  const std::vector<std::uint8_t> bytes = readArticle(article_path);
  const tools::zuv_check::ArticleLines lines = tools::zuv_check::mapLines(bytes);
  const std::string title = std::filesystem::path(article_path).filename().string();
  output::writeOutputFile(out_path, tools::zuv_check::exportIssue(lines, form, title));
  return kStatusFit;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> convert_from;
  std::optional<std::string> export_form;
  std::optional<std::string> page_of;
  std::string page_from;
  bool force = false;
  const tools::ValueOption value_options[] = {
      {"to-cp437", [&convert_from](const char* value) { convert_from = value; }},
      {"export", [&export_form](const char* value) { export_form = value; }},
      {"page", [&page_of](const char* value) { page_of = value; }},
      {"from", [&page_from](const char* value) { page_from = value; }},
      {"force", [&force](const char*) { force = true; }, false},
  };
  int first_operand = 0;
  if (const auto status = tools::readCommonOptions(argc, argv, kTool, first_operand, value_options)) return *status;
  const int operands = argc - first_operand;

  try {
    if (page_of && convert_from) return tools::usageError(kTool, "--page and --to-cp437 are two commands");
    if ((force || !page_from.empty()) && !page_of) return tools::usageError(kTool, "--force and --from go with --page");
    if (export_form && (page_of || convert_from)) return tools::usageError(kTool, "--export is a command of its own");
    if (export_form) {
      const auto form = tools::zuv_check::exportFormNamed(*export_form);
      if (!form)
        return tools::usageError(kTool, "--export takes text, markdown or html, not " + output::quoted(*export_form));
      if (operands != 2) return tools::usageError(kTool, "--export takes ARTICLE and OUT");
      return exportIssue(*form, argv[first_operand], argv[first_operand + 1]);
    }
    if (page_of) {
      if (operands != 1) return tools::usageError(kTool, "--page takes ARTICLE and OUT.html");
      return writePage(*page_of, argv[first_operand], page_from.empty() ? installedPage() : page_from, force);
    }
    if (convert_from) {
      if (operands != 1) return tools::usageError(kTool, "--to-cp437 takes IN and OUT");
      return convertToCp437(*convert_from, argv[first_operand]);
    }
    if (operands > 1) return tools::usageError(kTool, "one FILE at most");
    const std::string path = operands == 1 ? argv[first_operand] : std::string(article::kArticleFileName);
    const auto bytes = readArticle(path);
    const std::string name = output::escaped(path);
    const tools::zuv_check::ArticleReport report = tools::zuv_check::checkArticle(bytes, name);
    std::cout << tools::zuv_check::formatReport(report, name);
    if (!tools::flushStandardOutput(kTool.name)) return kStatusUnreadable;
    return report.fitToPublish() ? kStatusFit : kStatusNotFit;
  } catch (const tools::InputError& error) {
    std::cerr << "zuv-check: " << error.what() << "\n";
    return kStatusUnreadable;
  } catch (const output::OutputError& error) {
    std::cerr << "zuv-check: " << error.what() << "\n";
    return kStatusUnreadable;
  } catch (const tools::zuv_check::PageError& error) {
    std::cerr << "zuv-check: " << error.what() << "\n";
    return kStatusUnreadable;
  }
}
