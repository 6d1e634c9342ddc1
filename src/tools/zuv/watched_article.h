// The article a watching viewer (ZUV_WATCH=1) watches: zuv-05.txt, looked at
// at each sync point. A changed article ends the run, and the reading is run
// again on the new text to its place. An article that is gone (an editor's
// save that removes the file and writes it again, or a file moved away for a
// while) is waited for: the run goes on, on the text it opened (an open file
// keeps its bytes), the reader told once where they look; when the article
// is back the reading is run again on it to its place.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace tools::zuv {

// What tells one version of the article file from the next: a save in
// place changes its time or size, a save by rename its inode.
struct ArticleVersion {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  friend bool operator==(const ArticleVersion& a, const ArticleVersion& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
  }
};

ArticleVersion articleVersion(const std::string& path);

// The line said while the article is gone, and the empty one said when it is
// back, are told to `say`.
class WatchedArticle {
 public:
  using Say = std::function<void(std::string_view line)>;
  WatchedArticle(std::string path, Say say) : path_(std::move(path)), say_(std::move(say)) {}

  // A run starts on the article as it is now.
  void runStarts();
  // Whether the run should end for one on a new text: the article is there
  // and is not the one the run started on.
  bool changed();

 private:
  std::string path_;
  Say say_;
  ArticleVersion run_on_;
  bool gone_said_ = false;
};

}  // namespace tools::zuv
