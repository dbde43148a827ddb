// The standard streams kept in memory while the library's stages run.
#include "driver/capture.h"

#include <cstdlib>

// Unwinds to the driver with the stage's status.
void DRV_throwStageEnd(int status) { throw DRV_stageEnd{status}; }

// Sends stdout and stderr to memory.
DRV_capturedStreams::DRV_capturedStreams() {
  fflush(stdout);
  fflush(stderr);
  out_.stream = open_memstream(&out_.data, &out_.size);
  err_.stream = open_memstream(&err_.data, &err_.size);
  if (out_.stream == nullptr || err_.stream == nullptr) {
    if (out_.stream) fclose(out_.stream);
    if (err_.stream) fclose(err_.stream);
    out_.stream = err_.stream = nullptr;
    return;
  }
  savedOut_ = stdout;
  savedErr_ = stderr;
  stdout = out_.stream;
  stderr = err_.stream;
}

// Gives the streams back and the memory up.
DRV_capturedStreams::~DRV_capturedStreams() {
  restore();
  free(out_.data);
  free(err_.data);
}

// The texts written to the two streams.
std::pair<std::string, std::string> DRV_capturedStreams::take() {
  restore();
  return {out_.data ? std::string(out_.data, out_.size) : std::string(),
          err_.data ? std::string(err_.data, err_.size) : std::string()};
}

// Closes the memory streams and puts the real ones back.
void DRV_capturedStreams::restore() {
  if (savedOut_ == nullptr) return;
  stdout = savedOut_;
  stderr = savedErr_;
  savedOut_ = savedErr_ = nullptr;
  fclose(out_.stream);
  fclose(err_.stream);
  out_.stream = err_.stream = nullptr;
}
