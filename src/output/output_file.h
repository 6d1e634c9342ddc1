// The one way the tools write an output file, so that a failed write never
// loses what was at the path.
//
// A regular file, or a path where nothing is yet, is written to a new file
// beside it (same folder, so the rename is atomic) and renamed over it only
// once complete and flushed to disk; the new file takes the old one's
// permission bits (its owner is the writer; other hard links to the old
// file keep the old contents); a file the writer may not write is refused,
// not replaced. A symbolic link is followed: the file it
// finally points to is replaced and the link itself stays as it was.
// Anything else that is not a regular file (a FIFO, a device, standard
// output as "-") is written in place and never unlinked. A failure anywhere leaves what was at the path
// untouched and throws OutputError "PATH: reason" (the path's control bytes
// escaped; "standard output" for "-").
//
// An ending signal (SIGINT, SIGTERM, SIGHUP) in a program that called
// removeTemporaryFilesOnEndingSignals() removes the temporary file of every
// output not yet committed, then ends the process as the signal's default
// would: each target keeps what it held. (SIGKILL cannot be caught: it
// leaves the hidden temporary, ".NAME.XXXXXX", beside its target.)
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace output {

// message "PATH: reason", e.g. "out.png: No space left on device"
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TemporaryName;  // output_file.cpp

class OutputFile {
 public:
  explicit OutputFile(const std::string& path);  // "-" is standard output; throws OutputError
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // not committed: its temporary file is removed, the target untouched

  void write(std::span<const std::uint8_t> bytes);  // throws OutputError
  void write(std::string_view bytes);               // the same, for text
  void flush();                                     // what is written so far to the file; throws OutputError
  bool seekable() const;                            // a regular file's temporary is; a FIFO, device or "-" is not
  void seek(std::uint64_t offset);                  // throws OutputError; only when seekable()
  // Flush, then rename the temporary over the target now, and go on
  // writing to the file at the path itself (no longer seekable): what a
  // flush has written is there even if the process is then killed. For a
  // file written as it grows, on a thread that must not wait for the disk:
  // nothing is synced. Throws OutputError.
  void publish();
  // Flush, sync to the disk, then rename the temporary over the target
  // (unless published); throws OutputError.
  void commit();
  const std::string& path() const;

 private:
  void flushBuffer();
  void close() noexcept;
  void unlistTemporary() noexcept;
  [[noreturn]] void fail(int error_number) const;

  std::string path_;    // as the user gave it, for messages
  std::string target_;  // the file the temporary replaces (empty: written in place)
  // The temporary beside target_, listed for removal by an ending signal
  // (none: written in place).
  std::unique_ptr<TemporaryName> listed_;
  int fd_ = -1;
  bool owns_fd_ = false;  // false for standard output
  bool committed_ = false;
  std::vector<std::uint8_t> buffer_;
};

// Refuses an output that would replace one of the run's inputs: throws
// OutputError "PATH: the same file as 'INPUT', which this run reads" when
// `path` names, links followed, the very file (device and inode) that one
// of `inputs` names. A path where nothing is yet names no input; so does "-".
void refuseOutputOntoInputs(const std::string& path, std::span<const std::string> inputs);

// Writes `bytes` to `path` through an OutputFile and commits it.
void writeOutputFile(const std::string& path, std::string_view bytes);

// Removes the temporary file of every OutputFile not yet committed, and
// calls the removers added below. Async-signal-safe: for a signal handler.
void removeTemporaryFiles() noexcept;

// Another copy of this file's code (the video encoder module's) whose
// temporaries removeTemporaryFiles() removes too: `remover` is that copy's
// removeTemporaryFiles. A few at most; more are ignored.
void addTemporaryFileRemover(void (*remover)() noexcept);

// Handlers for SIGINT, SIGTERM and SIGHUP: removeTemporaryFiles(), then the
// signal's default action (the process ends with 128 + its number to a
// shell). For the tools that write files; a program with handlers of its
// own calls removeTemporaryFiles() from them instead.
void removeTemporaryFilesOnEndingSignals();

}  // namespace output
