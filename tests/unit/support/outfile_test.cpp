// Writing a whole text to a descriptor, and the output files of a run.
#include "support/outfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A text of size bytes in which every MiB differs from the others.
std::string pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; i++) text[i] = static_cast<char>('a' + (i * 7 + i / 1000003) % 26);
  return text;
}

// The whole content of the file at path.
std::string contentOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Small and large texts, to a fresh file and after bytes already written,
// land exactly and leave the offset where write() would.
TEST(WriteAll, TheFileHoldsExactlyTheBytesWritten) {
  struct Case {
    size_t before, size;
  };
  for (Case c : {Case{0, 0}, Case{0, 100}, Case{0, 3 << 20}, Case{0, (3 << 20) + 5}, Case{10, 3 << 20}}) {
    SCOPED_TRACE("before " + std::to_string(c.before) + ", size " + std::to_string(c.size));
    std::string path = testing::TempDir() + "WriteAll_exact.out";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string head(c.before, 'h'), text = pattern(c.size);
    ASSERT_EQ(U_writeAll(fd, head.data(), head.size()), 0);
    ASSERT_EQ(U_writeAll(fd, text.data(), text.size()), 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(c.before + c.size));
    ASSERT_EQ(U_writeAll(fd, "!", 1), 0);
    close(fd);
    EXPECT_TRUE(contentOf(path) == head + text + "!");
    unlink(path.c_str());
  }
}

// A pipe takes a large text through write().
TEST(WriteAll, APipeTakesALargeText) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string text = pattern(2 << 20);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ends[0]);
    _exit(U_writeAll(ends[1], text.data(), text.size()) == 0 ? 0 : 1);
  }
  close(ends[1]);
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(got == text);
}

// A file that may not grow as large as the text is a failure with the
// system's reason, for a small text and a large one alike, not a crash.
TEST(WriteAll, ATextLargerThanTheFileMayGrowFails) {
  for (size_t size : {size_t(300) << 10, size_t(3) << 20}) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::string path = testing::TempDir() + "WriteAll_limit.out";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        256 << 10, 256 << 10
      };
      setrlimit(RLIMIT_FSIZE, &limit);
      int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
      std::string text = pattern(size);
      _exit(fd >= 0 && U_writeAll(fd, text.data(), text.size()) == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    unlink(path.c_str());
  }
}

// The bytes a file's blocks take on disk.
off_t allocated(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<off_t>(st.st_blocks) * 512 : -1;
}

// Whether the file system of the scratch directory sets blocks aside past a file's end.
bool setsBlocksAside() {
  std::string path = testing::TempDir() + "Outputs_probe.out";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  bool ok = fd >= 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
  if (fd >= 0) close(fd);
  unlink(path.c_str());
  return ok;
}

// A large output has blocks set aside ahead of its writes, and gives back
// those past its end when it is closed: created or appended to, its bytes
// are exactly those written and its blocks no more than they need.
TEST(Outputs, ALargeFileGivesBackTheBlocksSetAsideAhead) {
  if (!setsBlocksAside()) GTEST_SKIP() << "the file system sets no blocks aside";
  const std::string piece = pattern(1 << 20);
  for (U_Outputs::Mode mode : {U_Outputs::Mode::Truncate, U_Outputs::Mode::Append}) {
    SCOPED_TRACE(mode == U_Outputs::Mode::Truncate ? "truncate" : "append");
    std::string path = testing::TempDir() + "Outputs_reserve.out";
    std::string expected = mode == U_Outputs::Mode::Append ? std::string(12345, 'h') : "";
    {
      std::ofstream(path, std::ios::binary) << expected;
    }
    U_Outputs outputs;
    FILE *out = outputs.open(path, mode);
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 20; i++) {
      ASSERT_TRUE(outputs.write(out, piece.data(), piece.size()));
      expected += piece;
    }
    fflush(out);
    EXPECT_GT(allocated(path), static_cast<off_t>(expected.size()) + (4 << 20));
    ASSERT_TRUE(outputs.write(out, "!", 1));
    expected += "!";
    ASSERT_TRUE(outputs.close(out));
    outputs.keep();
    EXPECT_TRUE(contentOf(path) == expected);
    EXPECT_LE(allocated(path), static_cast<off_t>(expected.size()) + (256 << 10));
    unlink(path.c_str());
  }
}

// Under a file-size limit a large output fails with the system's reason,
// blocks set aside or not, and the run takes the file back.
TEST(Outputs, ALargeFileOverTheSizeLimitFails) {
  std::string path = testing::TempDir() + "Outputs_limit.out";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit {
      12 << 20, 12 << 20
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string piece = pattern(1 << 20);
    U_Outputs outputs;
    FILE *out = outputs.open(path, U_Outputs::Mode::Truncate);
    if (out == nullptr) _exit(3);
    for (int i = 0; i < 20; i++) outputs.write(out, piece.data(), piece.size());
    bool closed = outputs.close(out);
    outputs.takeBack();
    _exit(!closed && outputs.reason() == strerror(EFBIG) && access(path.c_str(), F_OK) != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
