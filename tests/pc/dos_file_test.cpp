#include "pc/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace pc {
namespace {

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zuv-dos-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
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
  const DosResult at_end = dos.readByte(open.value, &byte);
  EXPECT_TRUE(at_end.ok());
  EXPECT_EQ(at_end.value, 0);
  EXPECT_TRUE(dos.close(open.value).ok());
  EXPECT_EQ(dos.close(open.value).error, kDosInvalidHandle);
}

TEST_F(DosFileTest, HostErrorsBecomeDosErrorNumbers) {
  DosFiles dos(dir_);
  EXPECT_EQ(dos.open("missing.txt").error, kDosFileNotFound);
  std::filesystem::create_directory(dir_ / "d");
  // What is not a regular file is refused at once, never waited on or read
  // for ever.
  EXPECT_EQ(dos.open("d").error, kDosAccessDenied);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(dos.open("fifo").error, kDosAccessDenied);
  std::filesystem::create_symlink("/dev/zero", dir_ / "zero");
  EXPECT_EQ(dos.open("zero").error, kDosAccessDenied);
  EXPECT_EQ(dos.open("../a.txt").error, kDosPathNotFound);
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
  const Case cases[] = {
      {DosOperation::read, EIO, 161},  {DosOperation::seek, EIO, 156},   {DosOperation::open, EIO, 162},
      {DosOperation::open, EMFILE, 4}, {DosOperation::open, ENOTDIR, 3}, {DosOperation::open, EACCES, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(dosErrorFromErrno(c.op, c.host_errno), c.dos_error);
}

TEST_F(DosFileTest, InjectedReadFaultAndRunningOutOfHandles) {
  DosFiles dos(dir_);
  const int handle = dos.open("a.txt").value;
  dos.setFaultInjector([](DosOperation op) { return op == DosOperation::read ? EIO : 0; });
  std::uint8_t byte = 0;
  EXPECT_EQ(dos.readByte(handle, &byte).error, kCriticalErrorBase + kCriticalReadFault);
  dos.setFaultInjector(nullptr);
  int opened = 1;
  while (dos.open("a.txt").ok()) ++opened;
  EXPECT_EQ(opened, 15);
  EXPECT_EQ(dos.open("a.txt").error, kDosTooManyOpenFiles);
}

}  // namespace
}  // namespace pc
