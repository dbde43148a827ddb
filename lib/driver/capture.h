// Running the library's stages inside the driver: what they write to the
// standard streams is kept in memory, as a stage program's messages are kept
// when it runs as a child, and an early end of a stage unwinds instead of
// ending the process.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

// Thrown by DRV_throwStageEnd: a stage ended early with this status.
struct DRV_stageEnd {
  int status;
};

// The exit handler for U_setExitHandler while a stage runs in the driver.
[[noreturn]] void DRV_throwStageEnd(int status);

// While it lives, stdout and stderr write to memory; the real streams come
// back when it goes or when take is called.
class DRV_capturedStreams {
 public:
  DRV_capturedStreams();
  ~DRV_capturedStreams();
  DRV_capturedStreams(const DRV_capturedStreams &) = delete;
  DRV_capturedStreams &operator=(const DRV_capturedStreams &) = delete;

  // False when the memory streams could not be made (the real streams are
  // then still in place).
  bool ok() const { return savedOut_ != nullptr; }
  // Puts the streams back and returns what was written to each, output
  // first (the same texts again on a later call).
  std::pair<std::string, std::string> take();

 private:
  // One stream in memory.
  struct Memory {
    FILE *stream = nullptr;
    char *data = nullptr;
    size_t size = 0;
  };
  // Closes the memory streams and gives the real ones back (once).
  void restore();

  Memory out_, err_;
  FILE *savedOut_ = nullptr, *savedErr_ = nullptr;
};
