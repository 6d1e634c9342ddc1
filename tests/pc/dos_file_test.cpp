#include "pc/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

namespace pc {
namespace {

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zuv-dos-XXXXXX").string();
    // mkdtemp writes the final name over the X's in `pattern`, so `dir_` can be set only
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The temporary stream closes at the end of the statement, so "AB" is in the file before a
    // test opens it.
    std::ofstream(dir_ / "a.txt", std::ios::binary) << "AB";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(DosFileTest, ReadsByteByByteAndSeeksPastTheEndWithoutError) {
  DosFiles dos(dir_);
  const DosResult open = dos.open("a.txt");
  ASSERT_TRUE(open.ok());
  std::uint8_t byte = 0;
  EXPECT_EQ(dos.readByte(open.value, &byte).value, 1);
  EXPECT_EQ(byte, 'A');
  EXPECT_TRUE(dos.seek(open.value, 100).ok());
  // Offset 100 is far past the two bytes. End of file is reported as a successful read of 0 bytes,
  // so callers must look at the value as well as ok().
  const DosResult at_end = dos.readByte(open.value, &byte);
  EXPECT_TRUE(at_end.ok());
  EXPECT_EQ(at_end.value, 0);
  EXPECT_TRUE(dos.close(open.value).ok());
  EXPECT_EQ(dos.close(open.value).error, kDosInvalidHandle);
}

// A file read from its start shows how far it has got until the read that
// finds its end, a seek or its close; a file already read or sought, or one
// whose read failed, starts none.
TEST_F(DosFileTest, AFileReadFromItsStartShowsHowFarItHasGot) {
  std::ofstream(dir_ / "b.txt", std::ios::binary) << "XYZ";
  DosFiles dos(dir_);
  std::uint8_t byte = 0;
  const int a = dos.open("a.txt").value;
  EXPECT_FALSE(dos.sequentialRead());
  dos.readByte(a, &byte);
  EXPECT_EQ(dos.sequentialRead(), (SequentialRead{"a.txt", 2, 1, 1}));
  // Another file read from its start takes its place; reading on in the
  // first changes nothing.
  const int b = dos.open("b.txt").value;
  dos.readByte(b, &byte);
  dos.readByte(a, &byte);
  EXPECT_EQ(dos.sequentialRead(), (SequentialRead{"b.txt", 3, 1, 1}));
  dos.readByte(b, &byte);
  dos.readByte(b, &byte);
  EXPECT_EQ(dos.sequentialRead(), (SequentialRead{"b.txt", 3, 3, 3}));
  dos.readByte(b, &byte);  // the end
  EXPECT_FALSE(dos.sequentialRead());

  struct Case {
    const char* name;
    std::function<void(DosFiles&, int)> end;
  };
  const Case cases[] = {
      {"a seek", [](DosFiles& d, int h) { d.seek(h, 0); }},
      {"a close", [](DosFiles& d, int h) { d.close(h); }},
      {"a failed read",
       [](DosFiles& d, int h) {
         std::uint8_t x = 0;
         d.setFaultInjector([](DosOperation) { return EIO; });
         d.readByte(h, &x);
         d.setFaultInjector({});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosFiles files(dir_);
    const int handle = files.open("b.txt").value;
    files.readByte(handle, &byte);
    ASSERT_TRUE(files.sequentialRead());
    c.end(files, handle);
    EXPECT_FALSE(files.sequentialRead());
    files.readByte(handle, &byte);
    EXPECT_FALSE(files.sequentialRead()) << "only from the start";
  }
  DosFiles sought(dir_);
  const int handle = sought.open("b.txt").value;
  sought.seek(handle, 0);
  sought.readByte(handle, &byte);
  EXPECT_FALSE(sought.sequentialRead());
}

TEST_F(DosFileTest, HostErrorsBecomeDosErrorNumbers) {
  DosFiles dos(dir_);
  EXPECT_EQ(dos.open("missing.txt").error, kDosFileNotFound);
  std::filesystem::create_directory(dir_ / "d");
  EXPECT_EQ(dos.open("d").error, kDosAccessDenied);
  EXPECT_EQ(dos.open("../a.txt").error, kDosPathNotFound);
  // The folder d exists and x does not, yet the answer is path not found, as for "../a.txt", and
  // not file not found.
  EXPECT_EQ(dos.open("d/x").error, kDosPathNotFound);
  if (::geteuid() != 0) {  // root reads whatever the mode says
    ::chmod((dir_ / "a.txt").c_str(), 0);
    EXPECT_EQ(dos.open("a.txt").error, kDosAccessDenied);
    ::chmod((dir_ / "a.txt").c_str(), 0644);
  }
  struct Case {
    DosOperation op;
    int host_errno;
    int dos_error;
  };
  // EIO becomes a different number for each operation, which is why the translation needs the
  // operation as well as the errno.
  const Case cases[] = {
      {DosOperation::read, EIO, 161},  {DosOperation::seek, EIO, 156},   {DosOperation::open, EIO, 162},
      {DosOperation::open, EMFILE, 4}, {DosOperation::open, ENOTDIR, 3}, {DosOperation::open, EACCES, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(dosErrorFromErrno(c.op, c.host_errno), c.dos_error);
}

TEST_F(DosFileTest, InjectedReadFaultAndRunningOutOfHandles) {
  DosFiles dos(dir_);
  const int handle = dos.open("a.txt").value;
  // The injector returns an errno to fail with, or 0 to let the operation go ahead, so only reads
  // fail here.
  dos.setFaultInjector([](DosOperation op) { return op == DosOperation::read ? EIO : 0; });
  std::uint8_t byte = 0;
  EXPECT_EQ(dos.readByte(handle, &byte).error, kCriticalErrorBase + kCriticalReadFault);
  dos.setFaultInjector(nullptr);
  // Counting starts at 1 because `handle` is still open: 14 more opens succeed before the limit of
  // 15.
  int opened = 1;
  while (dos.open("a.txt").ok()) ++opened;
  EXPECT_EQ(opened, 15);
  EXPECT_EQ(dos.open("a.txt").error, kDosTooManyOpenFiles);
}

}  // namespace
}  // namespace pc
