// The real program under faults and load: the article file changing under
// it, device errors, floods of keys and long runs. Nothing crashes, nothing
// hangs, and each end has its documented exit status.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator statistics, part of its run-time's public
// interface (GCC ships the library, not the header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "numbered_article_test.h"
#include "pc/vga_timing.h"
#include "screen_reading.h"

namespace {

using testing_support::crlfLines;
using testing_support::numberedLines;
using testing_support::runViewer;

class FaultsTest : public testing_support::NumberedArticleTest {};

// Runs `change` once, at the first frame after `seconds` of emulated time.
auto atTime(double seconds, std::function<void()> change) {
  return [seconds, change, done = false](const pc::Frame& frame) mutable {
    if (!done && static_cast<double>(frame.start.ns) >= seconds * 1e9) {
      done = true;
      change();
    }
  };
}

constexpr const char* kReadingScript =
    "at 12 key PgDn\nat 13 key Right\nat 15 key Right\nat 17 key Right\nat 19 key End\n"
    "at 24 key Home\nat 28 key Esc\nuntil 60\n";

TEST_F(FaultsTest, ArticleChangedUnderTheViewerKeepsItRunning) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
  };
  const Case cases[] = {
      // Lines past the new end read as empty lines: a seek past the end is no error.
      {"truncated", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 100); }},
      // The open handle keeps the old file: the viewer reads on from it.
      {"deleted", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
      {"replaced",
       [](const std::filesystem::path& p) {
         const auto fresh = p.parent_path() / "fresh.txt";
         testing_support::writeFile(fresh, crlfLines(numberedLines(5)));
         std::filesystem::rename(fresh, p);
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    const auto path = article();
    const auto result =
        runViewer(dir_.path(), kReadingScript, {}, pc::kPc486Speed, {}, atTime(11, [&] { c.change(path); }));
    EXPECT_FALSE(result.timed_out) << c.name;
    EXPECT_EQ(result.status, 0) << c.name;
  }
}

TEST_F(FaultsTest, ErrorsOfTheArticleFileEndWithTheirNumbers) {
  struct Case {
    const char* name;
    pc::DosOperation op;
    int host_errno;
    double after_seconds;  // the first such call after this emulated time fails
    int status;
    const char* location;
  };
  const Case cases[] = {
      {"unreadable", pc::DosOperation::open, EACCES, 0, 5, "openArticle"},
      {"no handle", pc::DosOperation::open, EMFILE, 0, 4, "openArticle"},
      {"read fault while scrolling", pc::DosOperation::read, EIO, 11, 161, "readArticleLine"},
      {"seek error", pc::DosOperation::seek, EIO, 11, 156, "readArticleLine"},
      {"close fails", pc::DosOperation::close, EIO, 0, 162, "closeArticle"},
  };
  for (const Case& c : cases) {
    const auto result = runViewer(dir_.path(), kReadingScript, {}, pc::kPc486Speed, [&](pc::Machine& machine) {
      machine.dosFiles().setFaultInjector([&c, &machine](pc::DosOperation op) {
        return op == c.op && static_cast<double>(machine.now().ns) >= c.after_seconds * 1e9 ? c.host_errno : 0;
      });
    });
    EXPECT_EQ(result.status, c.status) << c.name;
    char expected[64];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at %s.\r\n", c.status, c.location);
    EXPECT_EQ(result.standard_output, expected) << c.name;
  }
}

TEST_F(FaultsTest, TenThousandKeystrokesInABurstNeitherCrashNorPileUp) {
  std::string script;
  const char* keys = "Down PgDn Up Right Left End Home q u i l t Space PgUp";
  for (int i = 0; i < 700; ++i) script += "at " + std::to_string(10.0 + i * 0.015) + " key " + keys + "\n";
  script += "at 30 key Esc\nuntil 60\n";
  const auto result = runViewer(dir_.path(), script);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
}

TEST_F(FaultsTest, AnHourOfReadingWithTheBarOnKeepsItsPace) {
  std::int64_t frames = 0;
  std::int64_t frames_with_bar = 0;
  std::size_t largest_write_list = 0;
  long kib_after_ten_minutes = 0;
  // The memory the run holds, in KiB: natively the process's peak resident
  // size. Under AddressSanitizer the allocator keeps freed blocks in a
  // quarantine of up to 256 MB that fills as the run goes on, so there the
  // measure is the heap's live bytes, which the quarantine does not count.
  auto memoryKib = [] {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
  };
  auto observe = [&](const pc::Frame& frame) {
    if (kib_after_ten_minutes == 0 && frame.start.ns > 600'000'000'000LL) kib_after_ten_minutes = memoryKib();
    if (frame.start.ns < 11'000'000'000LL || frame.start.ns > 3'611'000'000'000LL) return;
    ++frames;
    bool bar = false;
    for (const pc::DacWrite& w : frame.dac_writes) bar = bar || w.index == 0;
    frames_with_bar += bar ? 1 : 0;
    largest_write_list = std::max(largest_write_list, frame.dac_writes.size());
  };
  const auto result = runViewer(dir_.path(), "at 10 type quilt\nat 1800 key Space\nat 3611 key Esc\nuntil 3700\n", {},
                                pc::kPc486Speed, {}, observe);
  EXPECT_EQ(result.status, 0);
  // 70.09 frames a second, and a bar in every frame but the ones the
  // Space key's pass spends on its key.
  std::int64_t expected_frames = 0;
  for (std::int64_t n = 0; pc::frameStartTime(n).ns <= 3'611'000'000'000LL; ++n) {
    expected_frames += pc::frameStartTime(n).ns >= 11'000'000'000LL ? 1 : 0;
  }
  EXPECT_EQ(frames, expected_frames);
  EXPECT_GT(frames_with_bar, frames - 5);
  EXPECT_LT(largest_write_list, 1000u);
  // Nothing grows with the run: the memory it holds after fifty more
  // minutes is where it stood after ten.
  EXPECT_LT(memoryKib() - kib_after_ten_minutes, 512);
}

}  // namespace
