#include "tools/zuv/line_answers.h"

#include <utility>

#include "output/output_file.h"
#include "tools/input_file.h"
#include "tools/zuv/bookmarks.h"

namespace tools::zuv {

namespace {

// Far larger than any article the viewer can show all of (1,048 lines of at
// most 255 characters).
constexpr std::size_t kMostReadBytes = 4 * 1024 * 1024;

// The article the run reads; none where it cannot be read.
std::vector<std::uint8_t> articleAt(const std::string& path) {
  try {
    return readInputFile(path, kMostReadBytes, "the issue is found in up to 4 MB");
  } catch (const InputError&) {
    return {};
  }
}

std::vector<std::string> bookmarkNames(const std::vector<Bookmark>& bookmarks) {
  std::vector<std::string> names;
  for (const Bookmark& bookmark : bookmarks) names.push_back(bookmark.name);
  return names;
}

constexpr char kNoBookmarks[] = "No bookmarks yet: Alt+B adds the place being read.";

}  // namespace

LineAnswers::LineAnswers(std::filesystem::path folder, std::string fingerprint, std::string article_path)
    : folder_(std::move(folder)),
      fingerprint_(std::move(fingerprint)),
      article_path_(std::move(article_path)),
      bookmarks_(fingerprint_.empty() ? std::vector<Bookmark>() : keptBookmarks(folder_, fingerprint_)) {}

bool LineAnswers::answer(frontends::TypingLine& line, const ShownPlace& shown) {
  const std::optional<frontends::LineRequest> request = line.takeRequest();
  if (!request) return false;
  using Kind = frontends::LineRequest::Kind;
  switch (request->kind) {
    case Kind::find: find(line, request->text); break;
    case Kind::addBookmark: addBookmark(line, shown); break;
    case Kind::listBookmarks: listBookmarks(line); break;
    case Kind::remove: {
      const auto at = static_cast<std::size_t>(request->choice);
      if (at >= bookmarks_.size()) break;
      bookmarks_.erase(bookmarks_.begin() + static_cast<std::ptrdiff_t>(at));
      if (const std::string failure = keep(); !failure.empty()) {
        line.say("The bookmark is removed for this reading only: " + failure);
        break;
      }
      line.showChoices(frontends::ChoiceList::bookmarks, bookmarkNames(bookmarks_), kNoBookmarks);
      break;
    }
    case Kind::goTo: {
      const auto at = static_cast<std::size_t>(request->choice);
      if (request->list == frontends::ChoiceList::hits && at < hits_.size()) {
        going_to_ = GoingTo{hits_[at].section, hits_[at].line};
      } else if (request->list == frontends::ChoiceList::bookmarks && at < bookmarks_.size()) {
        going_to_ = GoingTo{bookmarks_[at].section, bookmarks_[at].line};
      }
      return going_to_.has_value();
    }
  }
  return false;
}

std::optional<GoingTo> LineAnswers::takeGoingTo() { return std::exchange(going_to_, std::nullopt); }

void LineAnswers::find(frontends::TypingLine& line, const std::string& word) {
  hits_ = findInIssue(articleAt(article_path_), word);
  std::vector<std::string> choices;
  for (const FoundLine& hit : hits_) choices.push_back(foundLineText(hit));
  line.showChoices(frontends::ChoiceList::hits, std::move(choices), "\"" + word + "\" is nowhere in the issue.");
}

void LineAnswers::addBookmark(frontends::TypingLine& line, const ShownPlace& shown) {
  if (shown.section() == 0) {
    line.say("No bookmark yet: the issue has not shown a section.");
    return;
  }
  const Bookmark bookmark = bookmarkAt(articleAt(article_path_), shown.place());
  bookmarks_.push_back(bookmark);
  if (const std::string failure = keep(); !failure.empty()) {
    line.say("Bookmarked for this reading only: " + failure);
    return;
  }
  line.tell("Bookmarked: " + bookmark.name);
}

void LineAnswers::listBookmarks(frontends::TypingLine& line) {
  line.showChoices(frontends::ChoiceList::bookmarks, bookmarkNames(bookmarks_), kNoBookmarks);
}

std::string LineAnswers::keep() const {
  if (folder_.empty() || fingerprint_.empty()) return "there is no folder to keep them in";
  try {
    keepBookmarks(folder_, fingerprint_, bookmarks_);
  } catch (const output::OutputError& error) {
    return error.what();
  }
  return {};
}

}  // namespace tools::zuv
