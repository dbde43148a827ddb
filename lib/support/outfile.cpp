#include "support/outfile.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

// One open output: its descriptor, what it was before the run, and the
// first error of its writes.
struct U_Outputs::File {
  std::string path;
  int fd = -1;
  FILE *stream = nullptr;
  std::unique_ptr<char[]> buffer;
  bool regular = false;  // only regular files are removed or cut back
  bool created = false;  // the run made the file, or emptied it
  off_t before = 0;      // an appended file's length before the run
  int error = 0;         // errno of the first failed write or close
  bool discard = false;  // the run is taken back: writes are dropped
  off_t end = 0;         // the length the file has grown to
  off_t reserved = 0;    // blocks are set aside up to here (see reserveAhead)
  bool reserving = true;
  U_Outputs *owner = nullptr;
};

namespace {

// The size of each stream's buffer: writes reach the system in large pieces.
constexpr size_t kBufferSize = size_t(1) << 20;

// Every set of outputs not yet kept, for the exit handler. It is never
// destroyed: the handler may run after the static destructors.
std::vector<U_Outputs *> &liveOutputs() {
  static auto *live = new std::vector<U_Outputs *>;
  return *live;
}

// At exit, takes back the files of every run that did not keep them.
void takeBackAtExit() {
  for (U_Outputs *outputs : liveOutputs()) outputs->takeBack();
}

// A large file has its blocks set aside ahead of its writes, as much again
// as it holds (from 8 MiB, at most 256 MiB at a time): the system then
// writes into blocks it has, which costs it less than finding them page by
// page. The blocks past the end are given back when the file is closed. A
// file system that cannot set blocks aside, or has too few left, takes the
// writes as ever.
constexpr off_t kReserveFrom = off_t(8) << 20;
constexpr off_t kReserveMost = off_t(256) << 20;

// Sets blocks aside for a write of size bytes when the file's reserve ends before it.
void reserveAhead(U_Outputs::File *file, size_t size) {
  off_t after = file->end + static_cast<off_t>(size);
  if (!file->regular || !file->reserving || after <= file->reserved || after < kReserveFrom) return;
  off_t from = std::max(file->end, file->reserved);
  off_t to = after + std::clamp(after, kReserveFrom, kReserveMost);
  file->reserved = to;  // even a failed call may have set some aside
  if (fallocate(file->fd, FALLOC_FL_KEEP_SIZE, from, to - from) != 0) file->reserving = false;
}

// Writes the stream's bytes to the descriptor; keeps the first error.
ssize_t cookieWrite(void *cookie, const char *data, size_t size) {
  auto *file = static_cast<U_Outputs::File *>(cookie);
  if (file->discard) return static_cast<ssize_t>(size);
  reserveAhead(file, size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(file->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (file->error == 0) file->error = n < 0 ? errno : ENOSPC;
      file->owner->noteFailure(file->path, file->error);
      return -1;
    }
    done += static_cast<size_t>(n);
    file->end += n;
  }
  return static_cast<ssize_t>(size);
}

// Closes the descriptor, giving back the blocks set aside past its end;
// keeps its error.
int cookieClose(void *cookie) {
  auto *file = static_cast<U_Outputs::File *>(cookie);
  struct stat st {};
  if (file->fd >= 0 && file->reserved > file->end && fstat(file->fd, &st) == 0)
    (void)ftruncate(file->fd, st.st_size);  // the same length: only the blocks past it go
  if (file->fd >= 0 && ::close(file->fd) != 0 && file->error == 0 && !file->discard) {
    file->error = errno;
    file->owner->noteFailure(file->path, file->error);
  }
  file->fd = -1;
  return file->error == 0 ? 0 : -1;
}

}  // namespace

U_Outputs::U_Outputs() {
  static bool handlerInstalled = false;
  if (!handlerInstalled) {
    atexit(takeBackAtExit);
    handlerInstalled = true;
  }
  liveOutputs().push_back(this);
}

U_Outputs::~U_Outputs() {
  if (!kept_) takeBack();
  std::vector<U_Outputs *> &live = liveOutputs();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

FILE *U_Outputs::open(const std::string &path, Mode mode) {
  // A file-size limit makes a write fail (and be reported) instead of
  // ending the process with the file half written.
  signal(SIGXFSZ, SIG_IGN);
  auto file = std::make_unique<File>();
  file->path = path;
  file->owner = this;
  if (mode == Mode::Truncate) {
    file->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    file->created = true;
  } else {
    file->fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file->fd < 0 && errno == ENOENT) {
      file->fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      file->created = true;
    }
  }
  if (file->fd < 0) return nullptr;
  struct stat st {};
  if (fstat(file->fd, &st) == 0) {
    file->regular = S_ISREG(st.st_mode);
    file->before = st.st_size;
    file->end = file->reserved = st.st_size;
  }
  cookie_io_functions_t io{};
  io.write = cookieWrite;
  io.close = cookieClose;
  file->stream = fopencookie(file.get(), "w", io);
  if (file->stream == nullptr) {
    int saved = errno;
    ::close(file->fd);
    if (file->created && file->regular) unlink(path.c_str());
    errno = saved;
    return nullptr;
  }
  file->buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);  // not zeroed: written before read
  setvbuf(file->stream, file->buffer.get(), _IOFBF, kBufferSize);
  // One thread writes each stream: stdio need not lock it on every call.
  __fsetlocking(file->stream, FSETLOCKING_BYCALLER);
  FILE *stream = file->stream;
  files_.push_back(std::move(file));
  return stream;
}

bool U_Outputs::close(FILE *stream) {
  for (const std::unique_ptr<File> &file : files_) {
    if (file->stream != stream) continue;
    bool ok = fflush(stream) == 0 && file->error == 0;
    ok = fclose(stream) == 0 && ok;
    file->stream = nullptr;
    if (!ok) noteFailure(file->path, file->error != 0 ? file->error : EIO);
    return ok;
  }
  return false;
}

bool U_Outputs::write(FILE *stream, const char *data, size_t size) {
  for (const std::unique_ptr<File> &file : files_) {
    if (file->stream != stream) continue;
    if (size < kBufferSize / 4) return fwrite(data, 1, size, stream) == size && file->error == 0;
    return fflush(stream) == 0 && cookieWrite(file.get(), data, size) >= 0;
  }
  return false;
}

bool U_Outputs::closeAll() {
  for (const std::unique_ptr<File> &file : files_)
    if (file->stream != nullptr && !close(file->stream)) return false;
  return true;
}

void U_Outputs::noteFailure(const std::string &path, int error) {
  std::lock_guard<std::mutex> held(failureLock_);
  if (!failedPath_.empty()) return;
  failedPath_ = path;
  reason_ = strerror(error);
}

void U_Outputs::blame(FILE *stream) {
  for (const std::unique_ptr<File> &file : files_) {
    if (file->stream != stream || file->error == 0) continue;
    std::lock_guard<std::mutex> held(failureLock_);
    failedPath_ = file->path;
    reason_ = strerror(file->error);
  }
}

void U_Outputs::keep() {
  kept_ = true;
  std::vector<U_Outputs *> &live = liveOutputs();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void U_Outputs::takeBack() {
  if (kept_) return;
  for (const std::unique_ptr<File> &file : files_) {
    if (file->stream != nullptr) {
      file->discard = true;  // buffered bytes must not land after the cut
      fclose(file->stream);
      file->stream = nullptr;
    }
    if (!file->regular) continue;
    if (file->created) {
      unlink(file->path.c_str());
    } else if (truncate(file->path.c_str(), file->before) != 0) {
      // Nothing more can be done about a file that cannot be cut back.
    }
  }
  files_.clear();
}

namespace {

// Texts from this size on go through a mapping of the file.
constexpr size_t kMappedWrite = size_t(1) << 20;

// Writes size bytes at data with write() from the descriptor's offset.
int writeLoop(int fd, const char *data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int U_writeAll(int fd, const char *data, size_t size) {
  struct stat st {};
  if (size < kMappedWrite || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0 ||
      lseek(fd, 0, SEEK_CUR) != 0)
    return writeLoop(fd, data, size);
  // Reserving the blocks makes the file size long. A file system that
  // cannot reserve them takes the bytes through write().
  if (fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0) {
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EINTR) return errno;
    return writeLoop(fd, data, size);
  }
  void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return writeLoop(fd, data, size);  // over the reserved length, from the start
  memcpy(map, data, size);
  munmap(map, size);
  lseek(fd, static_cast<off_t>(size), SEEK_SET);  // where write() would have left it
  return 0;
}
