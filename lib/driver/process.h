// The processes of bremc: how a run ends early (a failure, or an end signal
// passed on to the running child), the private temporary directory, and the
// running of a child program with an argument vector, never through a
// shell, its output kept in memory so that a full temporary file system
// cannot swallow its messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A failure that ends the run with the given exit status after its message
// has been written; destructors (the temporary directory) still run.
struct DRV_exit {
  int status;
};

// An end signal arrived: the run unwinds, removing its files on the way, and
// main then ends bremc by that signal.
struct DRV_interrupted {
  int signal;
};

// Writes text to standard error byte for byte (it may hold any byte).
void DRV_writeError(const std::string &text);

// Sets whether the messages of DRV_fail are coloured; DRV_colored tells.
void DRV_setColor(bool color);
bool DRV_colored();

// Writes "bremc: error: MESSAGE" and ends the run with status 1 (DRV_exit).
[[noreturn]] void DRV_fail(const std::string &message);

// Keeps descriptors 0, 1 and 2 open (on /dev/null when closed at start), so
// the pipes to a child never take their numbers.
void DRV_keepStandardDescriptors();

// Blocks the end signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and SIGCHLD
// before any thread starts, so they stay pending until they are taken;
// returns false when that cannot be set up. A signal ignored at start (say
// under nohup) stays ignored.
bool DRV_watchSignals();

// Takes every signal that has arrived and returns the end signals among
// them, oldest first.
std::vector<int> DRV_takeEndSignals();

// Ends the run (DRV_interrupted) when an end signal has arrived; called
// where no child runs.
void DRV_checkSignals();

// Ends bremc by sig as if it had never caught it, so that its parent sees
// that signal.
[[noreturn]] void DRV_endBySignal(int sig);

// Gives back the signal mask bremc started with.
void DRV_restoreSignalMask();

// The full path of a program: name itself when it holds a slash, otherwise
// the first executable of that name on PATH (a usual PATH when none is set).
std::optional<std::string> DRV_findProgram(const std::string &name);

// A directory of its own under $TMPDIR (or /tmp), removed with everything in
// it when the run ends, however it ends.
class DRV_tempDir {
 public:
  DRV_tempDir();
  ~DRV_tempDir();
  DRV_tempDir(const DRV_tempDir &) = delete;
  DRV_tempDir &operator=(const DRV_tempDir &) = delete;
  // The directory's path.
  const std::string &path() const { return path_; }
  // The path of a file inside the directory.
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  // The words that say this directory ran out of space.
  std::string noSpace() const;
  // True when the file system of the directory has no free blocks or no
  // free file slots left (where it counts them).
  bool full() const;

 private:
  std::string path_;
};

// How a child process ended, and what it wrote when its output was kept.
struct DRV_processResult {
  bool exited = false;  // false: killed by a signal
  int status = 0;       // exit status, or the signal number
  std::string out, err;
};

// Runs args[0] (a path) with the given arguments, in cwd when it is given.
// With keepOutput its standard input is empty and its output and errors are
// kept in the result; otherwise it inherits all three from bremc. When an end
// signal arrives the child gets it too; once the child has ended (its errors
// written out) the run ends by that signal. No child starts after one.
DRV_processResult DRV_runProcess(const std::vector<std::string> &args, const std::string *cwd,
                                 bool keepOutput);
