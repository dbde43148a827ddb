// Files for the tests of the XML readers: fixtures in the test directory,
// and the huge files whose reading the tests measure in a child process of
// its own, so that what the test process already holds does not count (the
// child is this test program again, told by an environment variable which
// file to read).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Writes bytes to a fresh file in the test directory and returns its path.
// The name begins with the test's own, so that tests run side by side (each
// in a process of its own) never share a file.
inline std::string writeFile(const std::string &name, const std::string &bytes) {
  const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
  std::string path = testing::TempDir() + (test != nullptr ? std::string(test->name()) + "_" : "") + name;
  FILE *f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// Writes copies times a mebibyte's worth of "<a>" (3 MiB each) to path.
inline void writeOpenElements(const std::string &path, int copies) {
  std::string block;
  for (int i = 0; i < (1 << 20); i++) block += "<a>";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < copies; i++) fwrite(block.data(), 1, block.size(), f);
  fclose(f);
}

// Runs the test named filter of this program with variable set to path and
// returns what it printed; status gets its exit status.
inline std::string runChildTest(const char *variable, const std::string &path, const char *filter,
                                int *status) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    *status = -1;
    return "cannot find this program";
  }
  self[n] = '\0';
  std::string command = std::string(variable) + "='" + path + "' '" + self + "' --gtest_filter=" + filter + " 2>&1";
  FILE *child = popen(command.c_str(), "r");
  if (child == nullptr) {
    *status = -1;
    return "cannot start the child";
  }
  std::string output;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, child)) > 0) output.append(buf, got);
  *status = pclose(child);
  return output;
}

// The number a child printed after key (e.g. "peak_kb="); -1 when it printed none.
inline long childValue(const std::string &output, const char *key) {
  size_t at = output.find(key);
  return at == std::string::npos ? -1 : atol(output.c_str() + at + strlen(key));
}
