#include "tools/zuv/section_notes.h"

#include "article/article.h"
#include "tools/input_file.h"

namespace tools::zuv {

namespace {

// As zuv-check: far more than any article, which is tens of KB.
constexpr std::size_t kMostCheckedBytes = 16 * 1024 * 1024;

}  // namespace

std::string SectionNotes::afterSave(int section) {
  std::optional<zuv_check::ArticleReport> report;
  try {
    report = zuv_check::checkArticle(
        readInputFile(article::kArticleFileName, kMostCheckedBytes, "the watching viewer checks up to 16 MB"),
        article::kArticleFileName);
  } catch (const InputError&) {
  }
  std::string note;
  if (last_ && report) note = zuv_check::sectionShiftNote(*last_, *report, section, article::kArticleFileName);
  last_ = std::move(report);
  return note;
}

}  // namespace tools::zuv
