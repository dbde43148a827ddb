// bremc: the brem compiler driver. It runs the four stages of the pipeline
// (srcparse, irbuild, llvmemit, ssagen) on one source file in its own
// process, through the library, and links the resulting LLVM module with the
// run-time library using clang. With --pipeline=files it runs the four stage
// programs instead, through their files in a private temporary directory:
// they are the reference the one-process way must match byte for byte. Stage
// programs and the run-time library are found beside bremc's own
// executable; every program is started with an argument vector, never
// through a shell (lib/driver/process). Children's output is kept in memory,
// so a full temporary file system cannot swallow their messages. An
// interrupt, quit, hangup or termination signal is passed on to the running
// child; bremc then removes its files and ends by the same signal. The
// command line is read by lib/driver/options, and errors of the program are
// shown by lib/driver/diagnostics.
#include "dataflow/dot.h"
#include "driver/capture.h"
#include "driver/diagnostics.h"
#include "driver/explore.h"
#include "driver/options.h"
#include "driver/pipeline.h"
#include "driver/process.h"
#include "support/outfile.h"
#include "support/util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The oldest clang whose optimiser handles the generated IR.
const int kMinClangMajor = 16;

// The base name of the files inside the temporary directory.
const char *const kBase = "prog";

// The command-line settings of one run.
using Options = DRV_options;

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// The bytes of the source file; fails the run with the system's reason when
// it cannot be read.
std::string readSource(const std::string &path) {
  const bool fromStdin = path == "-";
  const std::string name = fromStdin ? "standard input" : path;
  FILE *f = fromStdin ? stdin : fopen(path.c_str(), "rb");
  if (!f) DRV_fail("cannot read " + name + ": " + strerror(errno));
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  int error = ferror(f) ? errno : 0;
  if (!fromStdin) fclose(f);
  if (error) DRV_fail("cannot read " + name + ": " + strerror(error));
  return text;
}

// Writes text to a new file name in the temporary directory; fails the run
// with the system's reason when it cannot, saying plainly when it is space.
void writeTempFile(const DRV_tempDir &tmp, const std::string &name, const std::string &text) {
  std::string path = tmp.file(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int error = fd < 0 ? errno : U_writeAll(fd, text.data(), text.size());
  if (fd >= 0 && close(fd) != 0 && !error) error = errno;
  if (error == ENOSPC || error == EDQUOT) DRV_fail("cannot write " + name + ": " + tmp.noSpace());
  if (error) DRV_fail("cannot write " + path + ": " + strerror(error));
}

// The directory that holds bremc's own executable.
std::string ownDirectory() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) DRV_fail("cannot find bremc's own executable: " + ec.message());
  return self.parent_path().string();
}

// The major version of a clang as its --version output states it ("clang
// version 16.0.6"), or nothing when it does not say.
std::optional<int> clangMajor(const std::string &clang) {
  DRV_processResult r = DRV_runProcess({clang, "--version"}, nullptr, true);
  if (!r.exited || r.status != 0) return std::nullopt;
  const std::string text = r.out + r.err;
  size_t at = text.find("clang version ");
  if (at == std::string::npos) return std::nullopt;
  at += strlen("clang version ");
  int major = 0;
  bool digits = false;
  while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) {
    major = major * 10 + (text[at++] - '0');
    digits = true;
    if (major > 100000) break;
  }
  return digits ? std::optional<int>(major) : std::nullopt;
}

// Chooses the clang to link with: the one named by --clang or BREM_CLANG,
// else clang-16, else clang when it is new enough. An older clang is refused
// with one line that names the package to install.
std::string chooseClang(const Options &o) {
  const char *env = getenv("BREM_CLANG");
  std::optional<std::string> named = o.clang;
  if (!named && env && *env) named = std::string(env);
  const std::string advice = "install the package clang-16";
  if (named) {
    std::optional<std::string> path = DRV_findProgram(*named);
    if (!path) DRV_fail("clang '" + *named + "' not found");
    std::optional<int> major = clangMajor(*path);
    if (!major) DRV_fail("'" + *named + "' does not report a clang version");
    if (*major < kMinClangMajor)
      DRV_fail("'" + *named + "' is clang " + std::to_string(*major) +
           "; brem programs need clang 16 or newer (" + advice + ")");
    return *path;
  }
  if (std::optional<std::string> path = DRV_findProgram("clang-16")) return *path;
  if (std::optional<std::string> path = DRV_findProgram("clang")) {
    std::optional<int> major = clangMajor(*path);
    if (major && *major >= kMinClangMajor) return *path;
    DRV_fail("clang " + (major ? std::to_string(*major) : std::string("of unknown version")) +
         " is too old: brem programs need clang 16 or newer (" + advice + ")");
  }
  DRV_fail("clang 16 or newer not found (" + advice + ")");
}

// One pipeline program with its arguments and the files it leaves behind.
struct Stage {
  PIPE_stage stage;
  const char *program;
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // suffixes after the base name
};

// The name the messages give the source: <stdin> for standard input.
std::string displayName(const Options &o) { return o.input == "-" ? "<stdin>" : o.input; }

// The four stages of the pipeline, in order; with --check, irbuild is told
// to check and to name the source as it was given.
std::vector<Stage> pipeline(const Options &o) {
  std::vector<std::string> irbuildArgs = {"-f", "xml", kBase};
  if (o.checks) irbuildArgs.insert(irbuildArgs.begin(), "--check=" + displayName(o));
  return {
      {PIPE_stage::srcparse, "srcparse", {kBase}, {".1.src", ".2.ast"}},
      {PIPE_stage::irbuild, "irbuild", irbuildArgs, {".3.irp"}},
      {PIPE_stage::llvmemit, "llvmemit", {kBase}, {".4.stm", ".5.ins", ".6.ins"}},
      {PIPE_stage::ssagen, "ssagen", {kBase}, {".7.ssa"}},
  };
}

// Writes text straight to descriptor 2, past any capture of the stderr stream.
void writeDirect(const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(2, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Prints a command under -v or -### (in cwd when it is given, as a shell
// would run it); returns false when it must not run (-###).
bool announce(const Options &o, const std::vector<std::string> &args, const std::string *cwd) {
  if (o.verbose || o.dryRun) {
    std::string line = DRV_commandLine(args);
    if (cwd) line = "cd " + DRV_commandLine({*cwd}) + " && " + line;
    fflush(stderr);
    writeDirect(line + "\n");
  }
  return !o.dryRun;
}

// Under -v or -###, says that a stage runs inside bremc (a shell comment,
// so that the printed commands can still be pasted into a shell).
void announceInProcess(const Options &o, PIPE_stage stage) {
  if (o.verbose || o.dryRun) writeDirect(std::string("# ") + PIPE_stageName(stage) + " (in this process)\n");
}

// Text for a child that was killed by a signal.
std::string signalText(int sig) {
  const char *name = strsignal(sig);
  return "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
}

// True when a failed child says it ran out of space (in the system's words),
// or the temporary directory's file system is full.
bool ranOutOfSpace(const DRV_processResult &r, const DRV_tempDir &tmp) {
  const std::string words = strerror(ENOSPC);
  return r.out.find(words) != std::string::npos || r.err.find(words) != std::string::npos ||
         tmp.full();
}

// Reports a failed stage: a positioned report in the FILE:LINE:COL form
// when the stage gave one, else the stage's own messages and a line naming
// the stage (saying spaceText when it ran out of space); the run then ends
// with status 1.
[[noreturn]] void reportStageFailure(const std::string &stage, const DRV_processResult &r,
                                     bool outOfSpace, const std::string &spaceText,
                                     const Options &o, const std::string &source) {
  if (r.exited) {
    std::optional<DRV_positioned> p = DRV_findPositioned(r.out);
    if (!p) p = DRV_findPositioned(r.err);
    if (p) {
      DRV_writeError(DRV_renderPositioned(displayName(o), source, *p, DRV_colored()));
      throw DRV_exit{1};
    }
  }
  DRV_writeError(r.out);
  DRV_writeError(r.err);
  if (outOfSpace) DRV_fail(stage + " failed: " + spaceText);
  if (r.exited) DRV_fail(stage + " failed with exit status " + std::to_string(r.status));
  DRV_fail(stage + " was killed by " + signalText(r.status));
}

// Runs one stage in the temporary directory. On failure: a positioned report
// in the FILE:LINE:COL form when the stage gave one, else the stage's own
// messages and a line naming the stage (and saying so when the temporary
// directory ran out of space); the run then ends with status 1.
void runStage(const Stage &stage, const std::string &stageDir, const DRV_tempDir &tmp,
              const Options &o, const std::string &source) {
  std::string program = stageDir + "/" + stage.program;
  if (access(program.c_str(), X_OK) != 0) DRV_fail("cannot find the stage program " + program);
  std::vector<std::string> args{program};
  args.insert(args.end(), stage.args.begin(), stage.args.end());
  if (!announce(o, args, &tmp.path())) return;
  DRV_processResult r = DRV_runProcess(args, &tmp.path(), true);
  bool ok = r.exited && r.status == 0;
  if (ok) {
    DRV_writeError(r.err);  // a successful stage's notes, if any
    for (const std::string &suffix : stage.outputs)
      if (access(tmp.file(kBase + suffix).c_str(), R_OK) != 0)
        DRV_fail(std::string(stage.program) + " did not write its output file" +
             (tmp.full() ? ": " + tmp.noSpace() : std::string()));
    return;
  }
  reportStageFailure(stage.program, r, ranOutOfSpace(r, tmp), tmp.noSpace(), o, source);
}

// The current file-creation mask.
mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// A file put at dest all at once: the bytes go to a fresh file in dest's
// directory, which replaces dest when done, so dest is never half-written.
// The partial file goes again however the run ends, short of done().
class Installing {
 public:
  explicit Installing(const std::string &dest) : dest_(dest) {
    fs::path destPath(dest);
    std::string dir = destPath.has_parent_path() ? destPath.parent_path().string() : ".";
    std::string pattern = dir + "/." + destPath.filename().string() + ".bremc-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0)
      error_ = errno;
    else
      partial_ = name.data();
  }
  ~Installing() {
    if (fd_ >= 0) close(fd_);
    if (!partial_.empty()) unlink(partial_.c_str());
  }
  Installing(const Installing &) = delete;
  Installing &operator=(const Installing &) = delete;

  // Whether the fresh file could be made.
  bool opened() const { return !partial_.empty(); }

  // Appends bytes, written in large pieces; the first error is kept.
  void append(const std::string &text) {
    if (buffer_.empty() && text.size() >= kPiece) {
      if (error_ == 0 && fd_ >= 0) error_ = U_writeAll(fd_, text.data(), text.size());
      return;
    }
    buffer_ += text;
    if (buffer_.size() >= kPiece) flush();
  }

  // Writes what is left and puts the file at dest (mode 0777 or 0666 as
  // the umask allows, executable or not); a failure ends the run.
  void done(bool executable) {
    if (!opened()) DRV_fail("cannot write " + dest_ + ": " + strerror(error_));
    flush();
    mode_t mode = (executable ? 0777 : 0666) & ~currentUmask();
    if (error_ == 0 && fchmod(fd_, mode) != 0) error_ = errno;
    if (close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    DRV_checkSignals();  // an interrupted run installs nothing
    if (error_ == 0 && rename(partial_.c_str(), dest_.c_str()) != 0) error_ = errno;
    if (error_ != 0) DRV_fail("cannot write " + dest_ + ": " + strerror(error_));
    partial_.clear();
  }

 private:
  static constexpr size_t kPiece = size_t(1) << 20;

  // Writes the buffered bytes.
  void flush() {
    if (error_ == 0 && fd_ >= 0 && !buffer_.empty()) error_ = U_writeAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  std::string dest_, partial_;
  int fd_ = -1;
  int error_ = 0;
  std::string buffer_;
};

// Puts text at dest all at once (see Installing).
void installBytes(const std::string &text, const std::string &dest, bool executable) {
  Installing file(dest);
  file.append(text);
  file.done(executable);
}

// Puts a copy of the file src at dest all at once.
void installFile(const std::string &src, const std::string &dest, bool executable) {
  std::optional<std::string> text = readFile(src);
  if (!text) DRV_fail("cannot read " + src);
  installBytes(*text, dest, executable);
}

// The source's name without its directory and without a final ".brm"
// ("stdin" for standard input).
std::string sourceStem(const std::string &input) {
  if (input == "-") return "stdin";
  std::string name = fs::path(input).filename().string();
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".brm") == 0)
    name.erase(name.size() - 4);
  return name;
}

// The default path of an output beside the source: the source path with
// suffix in place of ".brm" (for standard input, "stdin" and the suffix in
// the current directory).
std::string besideSource(const std::string &input, const std::string &suffix) {
  if (input == "-") return "stdin" + suffix;
  std::string path = input;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".brm") == 0) path.erase(path.size() - 4);
  return path + suffix;
}

// Copies the stage files that exist into dir, named after the source.
void saveTemps(const DRV_tempDir &tmp, const std::string &dir, const std::string &stem,
               const std::vector<std::string> &suffixes) {
  for (const std::string &suffix : suffixes) {
    std::string from = tmp.file(kBase + suffix);
    if (access(from.c_str(), R_OK) == 0) installFile(from, dir + "/" + stem + suffix, false);
  }
}

// True when both paths name the same existing file.
bool sameFile(const std::string &a, const std::string &b) {
  std::error_code ec;
  return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// The last stage a run needs: the one that makes the --emit file, irbuild
// for -fsyntax-only, and ssagen for everything else.
PIPE_stage lastStage(const Options &o) {
  if (o.goal == DRV_goal::emit) return o.emit->stage;
  if (o.goal == DRV_goal::syntaxOnly) return PIPE_stage::irbuild;
  return PIPE_stage::ssagen;
}

// Compiles in this process up to the stage last and returns the module
// (nothing when last comes before ssagen); the stage files are written as
// savePrefix.1.src ... when savePrefix is not empty.
std::string compileInMemory(const Options &o, const std::string &source,
                            const std::string &savePrefix, PIPE_stage last,
                            const std::function<void(const std::string &)> &onModule = nullptr) {
  PIPE_options options;
  options.onModule = onModule;
  options.baseName = kBase;
  options.savePrefix = savePrefix;
  options.lastStage = last;
  options.checks = o.checks;
  options.checkSource = displayName(o);
  PIPE_stage current = PIPE_stage::srcparse;
  options.onStage = [&current, &o](PIPE_stage stage) {
    current = stage;
    DRV_checkSignals();
    announceInProcess(o, stage);
  };
  DRV_capturedStreams captured;
  if (!captured.ok()) DRV_fail("cannot keep the stage messages");
  U_setExitHandler(DRV_throwStageEnd);
  try {
    std::string module = PIPE_compile(source, options);
    U_setExitHandler(nullptr);
    DRV_writeError(captured.take().second);  // a successful stage's notes, if any
    return module;
  } catch (const DRV_stageEnd &end) {
    U_setExitHandler(nullptr);
    DRV_processResult r;
    r.exited = true;
    r.status = end.status & 0xff;  // a stage program's status as its parent sees it
    std::tie(r.out, r.err) = captured.take();
    const std::string words = strerror(ENOSPC);
    bool outOfSpace = r.out.find(words) != std::string::npos || r.err.find(words) != std::string::npos;
    reportStageFailure(PIPE_stageName(current), r, outOfSpace, "no space left on device", o, source);
  } catch (...) {
    U_setExitHandler(nullptr);
    captured.take();
    throw;
  }
}

// Compiles with the stage programs in the temporary directory, up to the
// stage last, and returns the module (nothing when last comes before ssagen,
// or under -###); the stage files are copied into saveDir as stem.1.src ...
// when saves is set.
std::string compileWithFiles(const Options &o, const std::string &source, const std::string &stageDir,
                             const DRV_tempDir &tmp, const std::string &saveDir, const std::string &stem,
                             PIPE_stage last, bool saves) {
  writeTempFile(tmp, std::string(kBase) + ".brm", source);
  std::vector<std::string> finished;
  for (const Stage &stage : pipeline(o)) {
    try {
      runStage(stage, stageDir, tmp, o, source);
    } catch (const DRV_exit &) {
      if (saves) saveTemps(tmp, saveDir, stem, finished);
      throw;
    }
    finished.insert(finished.end(), stage.outputs.begin(), stage.outputs.end());
    if (stage.stage == last) break;
  }
  if (o.dryRun) return "";
  if (saves) saveTemps(tmp, saveDir, stem, finished);
  if (last != PIPE_stage::ssagen) return "";
  std::optional<std::string> module = readFile(tmp.file(std::string(kBase) + ".7.ssa"));
  if (!module) DRV_fail("cannot read the module ssagen wrote");
  return *module;
}

// Puts text at output, or on standard output when toStdout is set.
void deliver(const std::string &text, const std::string &output, bool toStdout, bool executable) {
  if (!toStdout) {
    installBytes(text, output, executable);
    return;
  }
  DRV_checkSignals();
  if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0)
    DRV_fail(std::string("cannot write to standard output: ") + strerror(errno));
}

// The path of the run's output (nothing for -fsyntax-only).
std::string outputPath(const Options &o) {
  if (o.output) return *o.output;
  switch (o.goal) {
    case DRV_goal::executable: return "a.out";
    case DRV_goal::module: return besideSource(o.input, ".ll");
    case DRV_goal::object: return besideSource(o.input, ".o");
    case DRV_goal::emit: return besideSource(o.input, o.emit->suffix);
    case DRV_goal::syntaxOnly: return "";
    case DRV_goal::explore: return besideSource(o.input, ".html");
  }
  return "";
}

// Runs clang with args (printing the command under -v or -###); clang's
// output goes where it always went, and a failure ends the run.
void runClang(const Options &o, const std::vector<std::string> &args, const DRV_tempDir &tmp) {
  if (!announce(o, args, nullptr)) return;
  DRV_processResult r = DRV_runProcess(args, nullptr, true);
  fwrite(r.out.data(), 1, r.out.size(), stdout);
  DRV_writeError(r.err);
  bool ok = r.exited && r.status == 0;
  if (!ok && ranOutOfSpace(r, tmp)) DRV_fail("clang failed: " + tmp.noSpace());
  if (!r.exited) DRV_fail("clang was killed by " + signalText(r.status));
  if (r.status != 0) DRV_fail("clang failed with exit status " + std::to_string(r.status));
}

// The run-time library: beside bremc in the build tree, else where the
// installation puts it, relative to bremc's directory.
std::string runtimeLibrary(const std::string &stageDir) {
  std::string beside = stageDir + "/libbremrt.a";
  if (access(beside.c_str(), R_OK) == 0) return beside;
#ifdef BREM_RUNTIME_FROM_BIN
  std::string installed = (fs::path(stageDir) / BREM_RUNTIME_FROM_BIN / "libbremrt.a").lexically_normal().string();
  if (access(installed.c_str(), R_OK) == 0) return installed;
  DRV_fail("cannot find the run-time library " + beside + " or " + installed);
#else
  DRV_fail("cannot find the run-time library " + beside);
#endif
}

// Links with clang: the inputs first, then the run-time library of
// stageDir, then the -l, -L and -Wl, words; returns the linked program in
// the temporary directory.
std::string link(const Options &o, const std::string &clang, const std::vector<std::string> &inputs,
                 const std::string &stageDir, const DRV_tempDir &tmp) {
  std::string runtime = runtimeLibrary(stageDir);
  std::string linked = tmp.file("a.out");
  std::vector<std::string> args{clang, o.optLevel, "-Wno-override-module", "-o", linked};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.push_back(runtime);
  args.insert(args.end(), o.linkArgs.begin(), o.linkArgs.end());
  runClang(o, args, tmp);
  return linked;
}

// Installs the linked program at output, or (--run) runs it with bremc's
// standard input and output and returns its status.
int finish(const Options &o, const std::string &linked, const std::string &output) {
  if (o.dryRun) {
    if (o.run) announce(o, {linked}, nullptr);
    return 0;
  }
  if (!o.run) {
    installFile(linked, output, true);
    return 0;
  }
  announce(o, {linked}, nullptr);
  DRV_processResult run = DRV_runProcess({linked}, nullptr, false);
  if (run.exited) return run.status;
  fprintf(stderr, "bremc: the program was killed by %s\n", signalText(run.status).c_str());
  return 128 + run.status;
}

// Links an object file (from bremc -c) with the run-time library.
int linkObject(const Options &o) {
  std::string output = o.output ? *o.output : "a.out";
  if (access(o.input.c_str(), R_OK) != 0) DRV_fail("cannot read " + o.input + ": " + strerror(errno));
  if (!o.run && sameFile(o.input, output)) DRV_fail("the output file would overwrite the input " + o.input);
  std::string stageDir = ownDirectory();
  DRV_tempDir tmp;
  std::string clang = chooseClang(o);
  // A name that starts with '-' would read as an option.
  std::string input = o.input[0] == '-' ? "./" + o.input : o.input;
  std::string linked = link(o, clang, {"-x", "none", input}, stageDir, tmp);
  return finish(o, linked, output);
}

// The whole driver run; returns the exit status.
int bremcMain(int argc, char **argv) {
  DRV_parsed parsed = DRV_parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.action) {
    case DRV_parsed::Action::help:
      fputs(DRV_helpText().c_str(), stdout);
      return 0;
    case DRV_parsed::Action::version:
      printf("%s\n", DRV_version());
      return 0;
    case DRV_parsed::Action::error:
      DRV_fail(parsed.error);
    case DRV_parsed::Action::compile:
      break;
  }
  const Options &o = parsed.options;
  DRV_setColor(DRV_useColor(o.color));
  if (o.inputIsObject()) return linkObject(o);

  std::string source = readSource(o.input);
  DRV_checkSignals();

  const DRV_goal goal = o.goal;
  const bool toStdout = o.output && *o.output == "-";
  std::string output = outputPath(o);
  if (!o.run && !toStdout && !output.empty() && o.input != "-" && sameFile(o.input, output))
    DRV_fail("the output file would overwrite the input " + o.input);

  if (goal == DRV_goal::explore) {
    if (o.dryRun) return 0;
    std::string page;
    try {
      page = EXPLORE_page(source, {o.input == "-" ? "<stdin>" : o.input, "", 0, DRV_checkSignals});
    } catch (const EXPLORE_error &e) {
      DRV_fail(e.what());
    }
    deliver(page, output, toStdout, false);
    return 0;
  }
  // --emit=cfg: every function's flow graph, recorded while ssagen converts.
  std::optional<DOT_recorder> graphs;
  if (goal == DRV_goal::emit && std::string(o.emit->name) == "cfg") graphs.emplace();

  std::string stageDir = ownDirectory();
  const PIPE_stage last = lastStage(o);
  const bool links = goal == DRV_goal::executable || goal == DRV_goal::object;
  const bool saves = o.saveTemps && goal != DRV_goal::syntaxOnly;
  // The --emit file of a stage before ssagen is one of the stage files.
  const bool stageFile = goal == DRV_goal::emit && o.emit->stage != PIPE_stage::ssagen;
  // The temporary directory is made only when files must go through it.
  std::optional<DRV_tempDir> tmp;
  if (o.viaFiles || links || (stageFile && !saves)) tmp.emplace();
  std::string clang = links ? chooseClang(o) : "";

  // Stage files are saved beside the output (the current directory for --run
  // and for standard output).
  fs::path outPath(output);
  std::string saveDir = (!o.run && !toStdout && outPath.has_parent_path()) ? outPath.parent_path().string() : ".";
  std::string stem = sourceStem(o.input);
  std::string savePrefix = saves ? saveDir + "/" + stem : (stageFile ? tmp->file(kBase) : "");

  std::string module;
  if (o.viaFiles) {
    module = compileWithFiles(o, source, stageDir, *tmp, saveDir, stem, last, saves);
    savePrefix = tmp->file(kBase);
  } else if (o.dryRun) {
    for (const Stage &stage : pipeline(o)) {
      announceInProcess(o, stage.stage);
      if (stage.stage == last) break;
    }
  } else if (goal == DRV_goal::module && !toStdout) {
    // The module goes into the output file piece by piece as it is made.
    // The file is made with the first piece, after every message of the
    // stages before ssagen; when it cannot be, the module is kept and the
    // failure reported once the compile is done, as for any output.
    std::optional<Installing> file;
    auto onModule = [&](const std::string &piece) {
      if (!file) file.emplace(output);
      if (file->opened())
        file->append(piece);
      else
        module += piece;
    };
    compileInMemory(o, source, savePrefix, last, onModule);
    DRV_checkSignals();
    if (file && file->opened()) {
      file->done(false);
      return 0;
    }
    deliver(module, output, false, false);
    return 0;
  } else {
    module = compileInMemory(o, source, savePrefix, last);
  }
  DRV_checkSignals();
  if (goal == DRV_goal::syntaxOnly || (o.dryRun && !links)) return 0;
  if (goal == DRV_goal::module) {
    deliver(module, output, toStdout, false);
    return 0;
  }
  if (goal == DRV_goal::emit) {
    if (!stageFile) {
      deliver(graphs ? graphs->text() : module, output, toStdout, false);
      return 0;
    }
    std::string path = savePrefix + o.emit->suffix;
    std::optional<std::string> text = readFile(path);
    if (!text) DRV_fail("cannot read " + path);
    deliver(*text, output, toStdout, false);
    return 0;
  }

  std::string moduleFile = std::string(kBase) + ".ll";
  if (!o.dryRun) writeTempFile(*tmp, moduleFile, module);
  if (goal == DRV_goal::object) {
    // The module is LLVM IR text; -x ir names its language whatever its suffix.
    std::string object = tmp->file(std::string(kBase) + ".o");
    runClang(o, {clang, o.optLevel, "-Wno-override-module", "-c", "-o", object, "-x", "ir",
                 tmp->file(moduleFile)},
             *tmp);
    if (o.dryRun) return 0;
    std::optional<std::string> bytes = readFile(object);
    if (!bytes) DRV_fail("cannot read the object file clang wrote");
    deliver(*bytes, output, toStdout, false);
    return 0;
  }
  std::string linked = link(o, clang, {"-x", "ir", tmp->file(moduleFile), "-x", "none"}, stageDir, *tmp);
  return finish(o, linked, output);
}

}  // namespace

// Runs the driver on a large stack and turns an early end into its status;
// after an end signal (taken during the run or still pending at its end)
// bremc ends by that signal.
int main(int argc, char **argv) {
  DRV_keepStandardDescriptors();
  if (!DRV_watchSignals()) {
    fprintf(stderr, "bremc: error: cannot watch for signals: %s\n", strerror(errno));
    return 1;
  }
  int endSignal = 0;
  int status = U_runWithLargeStack([&]() -> int {
    try {
      return bremcMain(argc, argv);
    } catch (const DRV_exit &e) {
      return e.status;
    } catch (const DRV_interrupted &i) {
      endSignal = i.signal;
      return 128 + i.signal;
    }
  });
  if (!endSignal) {
    std::vector<int> taken = DRV_takeEndSignals();
    if (!taken.empty()) endSignal = taken.front();
  }
  if (endSignal) DRV_endBySignal(endSignal);
  // From here a late end signal ends bremc at once: nothing is left to clean up.
  fflush(stdout);
  fflush(stderr);
  DRV_restoreSignalMask();
  return status;
}
