// The output writer: what is at the path afterwards, for each kind of thing
// that can be there, when the write succeeds and when it fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "run_viewer.h"

namespace output {
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Every name under `folder`, recursively, relative to it.
std::set<std::string> entriesUnder(const fs::path& folder) {
  std::set<std::string> names;
  // The iterator lists hidden names too and does not descend through symlinked folders, so a
  // temporary left behind under any name shows up, and a link counts as one entry.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(entry.path().lexically_relative(folder));
  return names;
}

// Writes "new" to `path` and commits; the error message, if it failed.
std::optional<std::string> writeNew(const std::string& path) {
  try {
    // Opening, writing and committing share one try, so the caller gets the reason whichever step
    // threw. Unwinding destroys `file` before the handler runs, so its clean-up is over by the
    // time the folder is inspected.
    OutputFile file(path);
    file.write(std::string_view("new"));
    file.commit();
    return std::nullopt;
  } catch (const OutputError& error) {
    return error.what();
  }
}

// writeNew as an unprivileged user: root writes into any folder, whatever
// its permission bits, so a test of an unwritable folder drops to "nobody"
// in a child process first.
std::optional<std::string> writeNewUnprivileged(const std::string& path) {
  // An ordinary user is already bound by permission bits, so only root needs the child process.
  if (::geteuid() != 0) return writeNew(path);
  // The child has its own copy of memory after the fork, so the message text comes back through a
  // pipe and the outcome through the exit status.
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The group has to change first: once setuid has given up root, the process may no longer
    // change its group. Status 2 is kept for a child that could not do its job, apart from 0
    // (written) and 1 (refused, message in the pipe).
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const auto message = writeNew(path);
    // Leaving by `_exit` skips the exit handlers and the stdio buffers inherited from the parent,
    // so the test program's own output is not flushed twice.
    if (message && ::write(pipe_ends[1], message->data(), message->size()) < 0) ::_exit(2);
    ::_exit(message ? 1 : 0);
  }
  ::close(pipe_ends[1]);
  std::string message;
  char buffer[256];
  // The read returns 0 only when every write end is closed: the parent's copy was closed above,
  // and the child's goes when it exits. Draining the pipe before waitpid also means the child
  // cannot block on a full pipe while the parent waits for it.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // This text equals neither nullopt nor any expected "path: reason", so a child that was killed
  // or could not change user fails the test instead of passing as a refusal.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return "child could not run";
  if (WEXITSTATUS(status) == 0) return std::nullopt;
  return message;
}

// Each case gets a new folder, which `prepare` fills before the write. Afterwards three things are
// compared: the error message, the complete list of names, which would reveal a leftover
// temporary, and the contents or link through `check`.
TEST(OutputFile, TableOfWhatIsAtThePath) {
  struct Case {
    const char* what;
    const char* name;                              // the path given, under the test's folder
    std::function<void(const fs::path&)> prepare;  // makes what is there before
    const char* reason;                            // nullptr: the write succeeds
    std::set<std::string> entries_after;           // every name in the folder afterwards
    std::function<void(const fs::path&)> check;    // what must hold of the folder afterwards
    bool unprivileged = false;
  };
  const Case cases[] = {
      {"a missing file is created",
       "out",
       [](const fs::path&) {},
       nullptr,
       {"out"},
       [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "out"), "new"); }},
      {"a regular file is replaced, keeping its permissions",
       "out",
       [](const fs::path& dir) {
         writeFile(dir / "out", "old contents");
         // 0640 differs from the 0600 that mkstemp gives and from the 0644 a common umask leaves,
         // so finding it again shows that the mode was carried over from the old file.
         fs::permissions(dir / "out", fs::perms(0640));
       },
       nullptr,
       {"out"},
       [](const fs::path& dir) {
         EXPECT_EQ(readFile(dir / "out"), "new");
         EXPECT_EQ(fs::status(dir / "out").permissions(), fs::perms(0640));
       }},
      {"a symlink to a file: the file is replaced, the link kept",
       "link",
       [](const fs::path& dir) {
         writeFile(dir / "real", "old");
         // The link's text is relative, so it has to be resolved against the link's own folder and
         // not the working directory of the test.
         fs::create_symlink("real", dir / "link");
       },
       nullptr,
       {"link", "real"},
       [](const fs::path& dir) {
         // symlink_status looks at the link itself; plain status would follow it and report a
         // regular file.
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link")));
         EXPECT_EQ(fs::read_symlink(dir / "link"), "real");
         EXPECT_EQ(readFile(dir / "real"), "new");
       }},
      {"a dangling symlink: the file it names is created",
       "link",
       [](const fs::path& dir) { fs::create_symlink("later", dir / "link"); },
       nullptr,
       {"link", "later"},
       [](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link")));
         EXPECT_EQ(readFile(dir / "later"), "new");
       }},
      {"a full device through a symlink is written in place, never unlinked",
       "full",
       [](const fs::path& dir) { fs::create_symlink("/dev/full", dir / "full"); },
       "No space left on device",
       {"full"},
       [](const fs::path& dir) { EXPECT_EQ(fs::read_symlink(dir / "full"), "/dev/full"); }},
      {"a directory",
       "folder",
       [](const fs::path& dir) { fs::create_directory(dir / "folder"); },
       "Is a directory",
       {"folder"},
       [](const fs::path& dir) { EXPECT_TRUE(fs::is_directory(dir / "folder")); }},
      {"a path in a missing folder",
       "missing/out",
       [](const fs::path&) {},
       "No such file or directory",
       {},
       [](const fs::path&) {}},
      {"a path under a regular file",
       "plain/out",
       [](const fs::path& dir) { writeFile(dir / "plain", "old"); },
       "Not a directory",
       {"plain"},
       [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "plain"), "old"); }},
      {"an unwritable folder",
       "locked/out",
       [](const fs::path& dir) {
         // When the tests run as root, the write happens as another user, who needs search
         // permission on the outer folder to reach `locked` at all.
         fs::permissions(dir, fs::perms(0755));
         fs::create_directory(dir / "locked");
         writeFile(dir / "locked" / "out", "old");
         // 0555 still lets the user enter and list the folder but not add or replace names. It is
         // set last, because an ordinary user could not create `out` in it afterwards.
         fs::permissions(dir / "locked", fs::perms(0555));
       },
       "Permission denied",
       {"locked", "locked/out"},
       [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "locked" / "out"), "old"); },
       true},
      {"a read-only file in a writable folder",
       "out",
       [](const fs::path& dir) {
         // With the folder open to everybody, a rename over `out` would be allowed by the system,
         // which looks only at the folder's permissions for that. The refusal expected here
         // therefore has to come from the mode of the file itself.
         fs::permissions(dir, fs::perms(0777));
         writeFile(dir / "out", "old");
         fs::permissions(dir / "out", fs::perms(0444));
       },
       "Permission denied",
       {"out"},
       [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "out"), "old"); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir.path());
    const std::string path = (dir / c.name).string();
    const auto message = c.unprivileged ? writeNewUnprivileged(path) : writeNew(path);
    if (c.reason == nullptr) {
      EXPECT_EQ(message, std::nullopt);
    } else {
      // The message begins with the path as the caller gave it, even through a link: the full
      // device is reported under the name of the link `full`, not as /dev/full.
      EXPECT_EQ(message, path + ": " + c.reason);
    }
    EXPECT_EQ(entriesUnder(dir.path()), c.entries_after);
    c.check(dir.path());
    // An ordinary user cannot delete the contents of a 0555 folder, so write permission returns
    // before `dir` goes out of scope.
    if (fs::exists(dir / "locked")) fs::permissions(dir / "locked", fs::perms(0755));
  }
}

TEST(OutputFile, UncommittedLeavesTheTargetAndNoTemporary) {
  TempDir dir;
  writeFile(dir / "out", "old");
  {
    // The inner scope ends without a commit, so the destructor has to discard what was written and
    // leave the old contents alone.
    OutputFile file((dir / "out").string());
    file.write(std::string_view("partial"));
  }
  EXPECT_EQ(readFile(dir / "out"), "old");
  EXPECT_EQ(entriesUnder(dir.path()), std::set<std::string>{"out"});
}

// A file written as it grows: once published its head is at the path in
// place of the old file, each flush reaches the path, and the file stays
// when its writer goes without committing (a reading cut short).
TEST(OutputFile, PublishedGrowsAtThePathAndStaysUncommitted) {
  TempDir dir;
  writeFile(dir / "out", "an older and longer file");
  fs::permissions(dir / "out", fs::perms(0640));
  {
    OutputFile file((dir / "out").string());
    file.write(std::string_view("head\n"));
    EXPECT_EQ(readFile(dir / "out"), "an older and longer file");
    file.publish();
    EXPECT_EQ(readFile(dir / "out"), "head\n");
    EXPECT_EQ(entriesUnder(dir.path()), std::set<std::string>{"out"});
    EXPECT_FALSE(file.seekable());
    file.write(std::string_view("key\n"));
    file.flush();
    EXPECT_EQ(readFile(dir / "out"), "head\nkey\n");
    file.write(std::string_view("until\n"));
  }
  EXPECT_EQ(readFile(dir / "out"), "head\nkey\n");
  EXPECT_EQ(fs::status(dir / "out").permissions(), fs::perms(0640));
  OutputFile committed((dir / "out").string());
  committed.write(std::string_view("whole\n"));
  committed.publish();
  committed.write(std::string_view("end\n"));
  committed.commit();
  EXPECT_EQ(readFile(dir / "out"), "whole\nend\n");
  EXPECT_EQ(entriesUnder(dir.path()), std::set<std::string>{"out"});
}

TEST(OutputFile, SeeksInTheTemporaryAndMovesKeepOneOwner) {
  TempDir dir;
  OutputFile first((dir / "out").string());
  ASSERT_TRUE(first.seekable());
  first.write(std::string_view("abcd"));
  // Seeking does not cut the file: the one byte written at offset 1 replaces the "b" of "abcd",
  // and "cd" stays, giving "aXcd".
  first.seek(1);
  first.write(std::string_view("X"));
  // Both objects live to the end of the test, but only `moved` may commit or clean up; the
  // destructor of `first` must leave the finished file alone.
  OutputFile moved(std::move(first));
  moved.commit();
  EXPECT_EQ(readFile(dir / "out"), "aXcd");

  fs::create_symlink("/dev/full", dir / "full");
  OutputFile device((dir / "full").string());
  // A device is written directly, with no temporary to go back in, so callers must ask seekable()
  // first or be ready for the OutputError.
  EXPECT_FALSE(device.seekable());
  EXPECT_THROW(device.seek(0), OutputError);

  // Assigning over an uncommitted file drops its temporary.
  OutputFile replaced((dir / "other").string());
  // The temporary for "other" is dropped here and that for "third" changes owner, so the commit
  // creates "third" and no "other" ever appears.
  replaced = OutputFile((dir / "third").string());
  replaced.commit();
  EXPECT_EQ(entriesUnder(dir.path()), (std::set<std::string>{"full", "out", "third"}));
}

}  // namespace
}  // namespace output

namespace output {
namespace {

// The list an ending signal's handler walks: every uncommitted temporary,
// wherever its OutputFile was moved, and none once committed or dropped.
TEST(OutputFile, RemoveTemporaryFilesRemovesExactlyTheUncommitted) {
  TempDir dir;
  writeFile(dir / "a.txt", "old a");
  OutputFile a((dir / "a.txt").string());
  a.write(std::string_view("new a"));
  OutputFile moved_from((dir / "b.txt").string());
  std::vector<OutputFile> files;
  // The file changes owner twice, into the vector by way of `moved_from`, and its temporary must
  // still be found for removal.
  files.push_back(std::move(moved_from));
  OutputFile committed((dir / "c.txt").string());
  committed.write(std::string_view("c"));
  committed.commit();
  { OutputFile dropped((dir / "d.txt").string()); }
  EXPECT_EQ(entriesUnder(dir.path()).size(), 4u);  // a.txt, c.txt and the temporaries of a and b
  // `a` and the element of `files` are still open here, so their destructors later run with the
  // temporaries already gone.
  removeTemporaryFiles();
  EXPECT_EQ(entriesUnder(dir.path()), (std::set<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(readFile(dir / "a.txt"), "old a");
  EXPECT_EQ(readFile(dir / "c.txt"), "c");
}

}  // namespace
}  // namespace output
