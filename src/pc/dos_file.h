// DOS file calls (INT 21h): open an existing file by name in the current
// directory, read, set the position, close. Each returns the DOS error number
// on failure, as the carry flag and AX would:
//
//     2  file not found            3  path not found
//     4  too many open files       5  access denied (also: a directory)
//     6  invalid handle
//   150 + code  a critical device error that the program has routed to a
//               failing call instead of the Abort/Retry/Fail prompt; code
//               is the INT 24h error code: 6 seek error, 11 read fault,
//               12 general failure, ...
//
// Files are host files below the machine's current directory. A name is
// taken as one file name in that directory, never as a path elsewhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kCriticalErrorBase = 150;
inline constexpr int kCriticalSeekError = 6;
inline constexpr int kCriticalReadFault = 11;
inline constexpr int kCriticalGeneralFailure = 12;

enum class DosOperation { open, read, seek, close };

// A test's hook into the host side of a DOS call: return a host errno to make
// that call fail as if the host had reported it, or 0 to let it run.
using DosFaultInjector = std::function<int(DosOperation)>;

struct DosResult {
  int error = 0;  // 0 on success, else the DOS error number
  int value = 0;  // handle for open, bytes read for read
  bool ok() const { return error == 0; }
};

// The DOS error number for a host errno from the given call.
int dosErrorFromErrno(DosOperation operation, int host_errno);

// A file the program reads from its start, read call after read call with
// no seek between, up to now: how far it has got.
struct SequentialRead {
  std::string name;            // as the program opened it
  std::uint64_t size = 0;      // the file's size when it was opened
  std::uint64_t position = 0;  // bytes read
  std::int64_t calls = 0;      // read calls made
  friend bool operator==(const SequentialRead&, const SequentialRead&) = default;
};

class DosFiles {
 public:
  explicit DosFiles(std::filesystem::path current_directory);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  DosResult open(std::string_view name);
  // Reads up to one byte into *byte; value is 1, or 0 at the end of the file.
  DosResult readByte(int handle, std::uint8_t* byte);
  DosResult seek(int handle, std::uint32_t offset);
  DosResult close(int handle);

  void setFaultInjector(DosFaultInjector injector) { inject_ = std::move(injector); }

  // The file being read from its start: from the first read after its open
  // until the read that finds its end, a seek, a failed read or its close.
  // One at a time: reading another file from its start takes its place.
  const std::optional<SequentialRead>& sequentialRead() const { return sequential_; }

 private:
  static constexpr int kFirstHandle = 5;  // 0..4 are the standard devices
  static constexpr int kMaxHandles = 15;  // FILES=20 less the five standard ones

  int injected(DosOperation operation) const { return inject_ ? inject_(operation) : 0; }
  int* hostDescriptor(int handle);
  // A host call was cut short by a signal (EINTR). That is no failure of the
  // device: the front ends' signal handlers restart the calls they
  // interrupt, except for the signals that ask the program to end, and that
  // end is taken at the machine's next sync point. Until then no call may
  // wait again (a FIFO nobody opens or writes would hold it for ever): the
  // files stop waiting, and a read that finds nothing is as at the end of
  // the file.
  void cutShort();
  // A seek or a close of `handle`, a valid handle, ends its sequential read.
  void endSequentialRead(int handle);

  std::filesystem::path current_directory_;
  std::vector<int> descriptors_;  // host descriptor per DOS handle slot, -1 when free
  // Per slot: the name and size it was opened with, and whether it has been
  // neither read nor sought since.
  struct Opened {
    std::string name;
    std::uint64_t size = 0;
    bool untouched = false;
  };
  std::vector<Opened> opened_;
  std::optional<SequentialRead> sequential_;
  int sequential_handle_ = 0;
  DosFaultInjector inject_;
  bool cut_short_ = false;
};

}  // namespace pc
