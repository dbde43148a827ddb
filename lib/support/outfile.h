// The output files of one program run. Each is written through a stdio
// stream with a large buffer; every write, flush and close is checked, the
// first failure is kept with the system's reason, and what the run wrote can
// be taken back: a file the run created (or truncated) is removed, a file it
// appended to is cut back to the length it had before. A run that ends
// without keeping its outputs (exit() from anywhere, a failed write) takes
// them all back at exit.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class U_Outputs {
 public:
  enum class Mode { Truncate, Append };

  U_Outputs();
  ~U_Outputs();
  U_Outputs(const U_Outputs &) = delete;
  U_Outputs &operator=(const U_Outputs &) = delete;

  // Opens path for writing; null when it cannot be opened (errno is set).
  FILE *open(const std::string &path, Mode mode);
  // Flushes and closes a stream that open returned; false when any write to
  // it, the flush or the close failed (failedPath and reason tell which).
  bool close(FILE *stream);
  // Appends size bytes to a stream that open returned, as fwrite would; a
  // large text goes to the file without a copy into the stream's buffer.
  // false when this or an earlier write to the file failed.
  bool write(FILE *stream, const char *data, size_t size);
  // Closes every stream still open; false at the first that fails.
  bool closeAll();
  // The run succeeded: its files stay whatever happens later.
  void keep();
  // Takes back everything this run wrote, in every file it opened.
  void takeBack();

  // Keeps path and the reason for error when it is the run's first failure
  // (streams written on several threads at once may fail at once).
  void noteFailure(const std::string &path, int error);
  // Makes the failure of the stream that open returned the run's failure:
  // for streams written at once, the one writing them in turn would have
  // met first.
  void blame(FILE *stream);
  // The file and the system's reason of the first failure.
  const std::string &failedPath() const { return failedPath_; }
  const std::string &reason() const { return reason_; }

  struct File;

 private:
  std::vector<std::unique_ptr<File>> files_;
  std::mutex failureLock_;
  std::string failedPath_, reason_;
  bool kept_ = false;
};

// Writes the size bytes at data to the descriptor, as a loop of write()
// calls would; 0, or the errno of the failure. A large text for an empty
// regular file has its blocks reserved first (so that a full disk is
// reported here) and is copied into the file's pages through a mapping,
// which costs the system far less than write() on fresh pages.
int U_writeAll(int fd, const char *data, size_t size);
