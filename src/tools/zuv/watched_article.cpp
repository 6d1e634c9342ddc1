#include "tools/zuv/watched_article.h"

#include <sys/stat.h>

#include "output/message_text.h"

namespace tools::zuv {

ArticleVersion articleVersion(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

void WatchedArticle::runStarts() { run_on_ = articleVersion(path_); }

bool WatchedArticle::changed() {
  const ArticleVersion now = articleVersion(path_);
  if (!now.exists) {
    if (!gone_said_ && run_on_.exists) {
      say_(output::escaped(path_) + " is gone: waiting for it, reading on in the text it had");
      gone_said_ = true;
    }
    return false;
  }
  if (gone_said_) {
    say_("");
    gone_said_ = false;
  }
  return now != run_on_;
}

}  // namespace tools::zuv
