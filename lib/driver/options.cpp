// The command line of bremc, read word by word into DRV_options.
#include "driver/options.h"

#include <cctype>
#include <cstring>

namespace {

// Ends the reading with an error message.
struct Refusal {
  // Becomes DRV_parsed::error as it stands, so it has to read as a whole message without the
  // option's context.
  std::string message;
};

// True when text ends with the given suffix.
bool endsWith(const std::string &text, const char *suffix) {
  size_t n = strlen(suffix);
  // The length test comes first because the subtraction is unsigned: a one-letter text with a
  // two-letter suffix would wrap to a huge position, and compare would throw.
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// True when text starts with the given prefix.
bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// The option that asked for a goal, for messages about options that do not
// go together.
std::string goalOption(DRV_goal goal, const DRV_emitKind *emit) {
  // The emit pointer matters for the emit goal alone; the other goals pass null, and a null there
  // gives a bare "--emit=" instead of a crash.
  switch (goal) {
    case DRV_goal::executable: return "linking";
    case DRV_goal::module: return "-S";
    case DRV_goal::object: return "-c";
    case DRV_goal::syntaxOnly: return "-fsyntax-only";
    case DRV_goal::emit: return std::string("--emit=") + (emit ? emit->name : "");
    case DRV_goal::explore: return "--explore";
  }
  // Reached only if goal holds none of the values above; it keeps a string returned on every path.
  return "";
}

// Reads the command line into options; refuses what it cannot take.
class Reader {
 public:
  // Keeps a reference, not a copy, so the vector must outlive the reader; a temporary passed here
  // would leave args_ dangling.
  explicit Reader(const std::vector<std::string> &args) : args_(args) {}

  // Reads every word; returns the action the words ask for.
  DRV_parsed::Action read() {
    // The index is a member because value() moves it past an option's argument. With the words -o,
    // x, a.brm, the option at 0 moves it to 1, and the loop goes on at 2 with the input.
    for (i_ = 0; i_ < args_.size(); i_++) {
      const std::string &a = args_[i_];
      // A lone "-" is too short to count as an option, so it becomes the input name. After "--",
      // words that begin with a dash are inputs too.
      if (!optionsEnded_ && a.size() > 1 && a[0] == '-') {
        // Help and version end the reading at once: later words stay unread and check() is
        // skipped, so --help needs no input file. A bad word before it is still refused first.
        if (std::optional<DRV_parsed::Action> action = option(a)) return *action;
        continue;
      }
      // Tests the flag and not the name, so an empty first name still counts as an input and a
      // second word is refused.
      if (inputSeen_) throw Refusal{"more than one input file given"};
      o_.input = a;
      inputSeen_ = true;
    }
    // Combinations are checked after the last word, so the order of the options makes no
    // difference: "--run -S" and "-S --run" get the same message.
    check();
    return DRV_parsed::Action::compile;
  }

  DRV_options o_;

 private:
  // The word after option, which it takes as its argument.
  std::string value(const std::string &option) {
    // Only a missing word is refused. The next word is taken whatever it looks like, so "-o -S"
    // sets the output path to "-S" and does not set a goal.
    if (i_ + 1 >= args_.size()) throw Refusal{"missing argument to '" + option + "'"};
    return args_[++i_];
  }

  // Sets the goal; a second, different goal is refused.
  void setGoal(DRV_goal goal, const DRV_emitKind *emit = nullptr) {
    // Repeating the same goal is accepted, but -S with --emit=ll is refused because the goals
    // differ. Kinds are compared by address, which works because they come from the one static
    // table in DRV_emitKinds(). goalSet_ lets the first goal option replace the starting goal
    // without a conflict.
    if (goalSet_ && (o_.goal != goal || o_.emit != emit))
      throw Refusal{goalOption(o_.goal, o_.emit) + " and " + goalOption(goal, emit) + " cannot be combined"};
    o_.goal = goal;
    o_.emit = emit;
    goalSet_ = true;
  }

  // Takes the kind named after --emit=.
  void emit(const std::string &name) {
    // Gathers the kinds passed over on the way; it is used only when nothing matched, and by then
    // it lists every available one.
    std::string known;
    // The loop variable must stay a reference: setGoal() stores the address of the row, and a copy
    // would be gone when the loop ends.
    for (const DRV_emitKind &kind : DRV_emitKinds()) {
      if (name == kind.name) {
        // A listed but unavailable kind gets its own message, so it is not reported as unknown.
        if (!kind.available) throw Refusal{"--emit=" + name + " is not available in this bremc yet"};
        setGoal(DRV_goal::emit, &kind);
        return;
      }
      if (kind.available) known += std::string(known.empty() ? "" : ", ") + kind.name;
    }
    throw Refusal{"unknown --emit kind '" + name + "' (known: " + known + ")"};
  }

  // Takes the value of -fdiagnostics-color=.
  void color(const std::string &when) {
    // The match is exact: an empty value or "Always" is refused.
    if (when == "auto") o_.color = DRV_color::automatic;
    else if (when == "always") o_.color = DRV_color::always;
    else if (when == "never") o_.color = DRV_color::never;
    else throw Refusal{"-fdiagnostics-color takes auto, always or never, not '" + when + "'"};
  }

  // Reads one option; returns an action when it ends the reading.
  std::optional<DRV_parsed::Action> option(const std::string &a) {
    // Branch order matters: an exact spelling stands before the prefix test that would also match
    // it, and the first match wins.
    if (a == "--") {
      optionsEnded_ = true;
    } else if (a == "-o") {
      o_.output = value(a);
    } else if (startsWith(a, "-o") && !startsWith(a, "--")) {
      // The exact "-o" was taken above, so at least one character follows here: "-oout.ll" gives
      // "out.ll".
      o_.output = a.substr(2);
    } else if (a == "-S") {
      setGoal(DRV_goal::module);
    } else if (a == "-c") {
      setGoal(DRV_goal::object);
    } else if (a == "-fsyntax-only") {
      setGoal(DRV_goal::syntaxOnly);
    } else if (startsWith(a, "--emit=")) {
      // Seven is the length of "--emit=". Nothing after the sign gives an empty name, which emit()
      // refuses as unknown.
      emit(a.substr(7));
    } else if (a == "--emit") {
      emit(value(a));
    } else if (a == "--explore") {
      setGoal(DRV_goal::explore);
    } else if (a == "-O0" || a == "-O1" || a == "-O2" || a == "-O3") {
      // Stored with its dash, and the last one given wins: "-O0 -O3" leaves "-O3".
      o_.optLevel = a;
    } else if (a == "--save-temps" || a == "-save-temps") {
      o_.saveTemps = true;
    } else if (a == "--run") {
      o_.run = true;
    } else if (a == "--clang") {
      o_.clang = value(a);
    } else if (startsWith(a, "--clang=")) {
      o_.clang = a.substr(8);
    } else if (a == "--pipeline=files" || a == "--pipeline=memory") {
      // Sets the flag both ways, so a later --pipeline=memory undoes an earlier --pipeline=files.
      o_.viaFiles = a == "--pipeline=files";
    } else if (a == "--check") {
      o_.checks = true;
    } else if (a == "-v") {
      o_.verbose = true;
    } else if (a == "-###") {
      o_.dryRun = true;
    } else if (a == "-l" || a == "-L") {
      // Joins the two words into one, so "-l m" and "-lm" both store "-lm". The words stay in
      // command-line order, which matters to linkers that search libraries in turn.
      o_.linkArgs.push_back(a + value(a));
    } else if ((startsWith(a, "-l") || startsWith(a, "-L")) && a.size() > 2) {
      o_.linkArgs.push_back(a);
    } else if (startsWith(a, "-Wl,") && a.size() > 4) {
      // A bare "-Wl," carries nothing for the linker; the length test lets it fall through to the
      // unknown-option refusal.
      o_.linkArgs.push_back(a);
    } else if (a == "-w" || a == "-Wall" || a == "-Werror") {
      // brem has no warnings: accepted for build systems, and nothing changes.
    } else if (startsWith(a, "-g")) {
      // Matches by prefix, so forms such as -g3 are refused as well, and the message names the
      // word as given.
      throw Refusal{"'" + a + "' is not supported: bremc produces no debug information"};
    } else if (a == "-fdiagnostics-color") {
      o_.color = DRV_color::always;
    } else if (startsWith(a, "-fdiagnostics-color=")) {
      // Twenty is the length of "-fdiagnostics-color=", so color() sees just the value.
      color(a.substr(20));
    } else if (a == "-fno-diagnostics-color") {
      o_.color = DRV_color::never;
    } else if (a == "--help" || a == "-h") {
      return DRV_parsed::Action::help;
    } else if (a == "--version") {
      return DRV_parsed::Action::version;
    } else {
      throw Refusal{"unknown option '" + a + "' (see bremc --help)"};
    }
    // No action means that read() goes on with the next word.
    return std::nullopt;
  }

  // Refuses settings that do not go together.
  void check() {
    // The tests run from the most basic on and the first failure is the one reported. This one
    // comes before the empty-name test, so a missing input and an input given as "" get different
    // messages.
    if (!inputSeen_) throw Refusal{"no input file (see bremc --help)"};
    if (o_.input.empty()) throw Refusal{"empty input file name"};
    // The output is optional: no -o passes, while -o followed by an empty word is refused.
    if (o_.output && o_.output->empty()) throw Refusal{"empty output file name"};
    const std::string goal = goalOption(o_.goal, o_.emit);
    if (o_.run && o_.goal != DRV_goal::executable) throw Refusal{"--run cannot be combined with " + goal};
    if (o_.run && o_.output) throw Refusal{"--run cannot be combined with -o"};
    // The emit pointer is tested before its name is read, since it is null for the other goals.
    // Explore and the cfg kind are the two that need a single process.
    if (o_.viaFiles && (o_.goal == DRV_goal::explore || (o_.emit && std::string(o_.emit->name) == "cfg")))
      throw Refusal{goal + " compiles in one process: it cannot be combined with --pipeline=files"};
    // The goal is not linking here, so the text after "drop" names an option the user really gave.
    if (o_.inputIsObject() && o_.goal != DRV_goal::executable)
      throw Refusal{o_.input + " is an object file: it can only be linked (drop " + goal + ")"};
    // Only an executable is refused; for the other goals "-" passes this test.
    if (o_.output && *o_.output == "-" && o_.goal == DRV_goal::executable)
      throw Refusal{"an executable cannot be written to standard output (-o -)"};
  }

  const std::vector<std::string> &args_;
  // Shared by read() and value(): it stands on the word being read, or on the last argument taken.
  size_t i_ = 0;
  bool inputSeen_ = false;
  bool optionsEnded_ = false;
  bool goalSet_ = false;
};

}  // namespace

// The kinds of --emit. One more kind is one more row.
const std::vector<DRV_emitKind> &DRV_emitKinds() {
  // Static, so the rows are built once and keep their addresses; options hold pointers to them
  // after the parse is over. The row order is also the order in the help text and in the message
  // about an unknown kind.
  static const std::vector<DRV_emitKind> kinds = {
      {"ast", ".2.ast", PIPE_stage::srcparse, "the syntax tree as XML", true},
      {"irp", ".3.irp", PIPE_stage::irbuild, "the checked IR trees as XML", true},
      {"stm", ".4.stm", PIPE_stage::llvmemit, "the IR listings of each function", true},
      {"ins", ".5.ins", PIPE_stage::llvmemit, "the block graphs and instructions", true},
      {"ll", ".ll", PIPE_stage::ssagen, "the LLVM module (as -S)", true},
      {"cfg", ".dot", PIPE_stage::ssagen, "every function's flow graph (Graphviz)", true},
  };
  return kinds;
}

// True when the input names an object file (it ends in ".o").
bool DRV_options::inputIsObject() const { return endsWith(input, ".o") && input.size() > 2; }

// Reads the words of the command line after the program name.
DRV_parsed DRV_parseOptions(const std::vector<std::string> &args) {
  // The reader is used for one parse only, because its flags are not reset between calls of
  // read().
  DRV_parsed parsed;
  Reader reader(args);
  try {
    parsed.action = reader.read();
    // Reached for help and version too, with the settings read so far. After a refusal this copy
    // is skipped, so no half-read options get out.
    parsed.options = reader.o_;
  } catch (const Refusal &r) {
    parsed.action = DRV_parsed::Action::error;
    parsed.error = r.message;
  }
  return parsed;
}

// The usage text that --help prints.
std::string DRV_helpText() {
  std::string kinds;
  for (const DRV_emitKind &kind : DRV_emitKinds()) {
    // Leaves out the same kinds that emit() would refuse as unavailable.
    if (!kind.available) continue;
    std::string row = std::string(22, ' ') + kind.name;
    // Pads the row so that the file names line up: 22 spaces and "ast" make 25 characters, and
    // three more spaces reach column 28. A name longer than six letters would be cut here, so a
    // longer kind needs a wider column.
    row.resize(28, ' ');
    kinds += row + "FILE" + kind.suffix + ": " + kind.what + "\n";
  }
  // Adjacent literals are joined before + applies, so each + here has a std::string on one side;
  // the rows of kinds go in between the two halves of the text.
  return "Usage: bremc [options] FILE.brm\n"
         "       bremc [options] FILE.o\n"
         "Compiles a brem program into an executable (a.out by default). FILE.brm may\n"
         "be '-' to read the source from standard input (messages then name <stdin>);\n"
         "an object file FILE.o (from bremc -c) is linked with the run-time library.\n"
         "\n"
         "What to produce:\n"
         "  -o PATH             write the output to PATH ('-': standard output, for -S,\n"
         "                      -c and --emit)\n"
         "  -S                  stop after code generation and write the LLVM module\n"
         "                      (FILE.ll beside the source, or the -o path)\n"
         "  -c                  write an object file (FILE.o beside the source, or -o)\n"
         "  -fsyntax-only       check the program (syntax, scopes and types) and write\n"
         "                      nothing\n"
         "  --emit=KIND         write one stage's file (FILE plus the suffix below,\n"
         "                      beside the source, or the -o path) and nothing else:\n" +
         kinds +
         "  --explore           write a page that shows every stage and each function's\n"
         "                      graphs (FILE.html beside the source, or -o); needs Graphviz\n"
         "  --run               build in a temporary directory, run the program with\n"
         "                      this standard input and output, and exit with its status\n"
         "  --save-temps        keep the intermediate files FILE.1.src ... FILE.7.ssa\n"
         "                      beside the output\n"
         "\n"
         "How to build:\n"
         "  -O0 -O1 -O2 -O3     optimisation level passed to clang (default -O2)\n"
         "  -l LIB, -L DIR, -Wl,ARGS\n"
         "                      passed on to the link, after the run-time library\n"
         "  --clang PATH        the clang to link with (also: environment BREM_CLANG);\n"
         "                      by default clang-16, else clang if it is version 16 or newer\n"
         "  --pipeline=files    run the four stage programs through their files instead\n"
         "                      of compiling in one process (same result, slower)\n"
         "  --check             compile with run-time checks: a bad index, a null object,\n"
         "                      a bad array size, no memory or a zero divisor stops the\n"
         "                      program with a message and status 3\n"
         "\n"
         "Messages:\n"
         "  -v                  print each command before running it (on standard error)\n"
         "  -###                print the commands and run none of them\n"
         "  -fdiagnostics-color=auto|always|never\n"
         "                      colour the error messages; auto (the default) colours\n"
         "                      them when standard error is a terminal and NO_COLOR is\n"
         "                      not set\n"
         "  -w, -Wall, -Werror  accepted for build systems; brem has no warnings, so\n"
         "                      they change nothing\n"
         "  -g                  refused: bremc produces no debug information\n"
         "  --help              show this text\n"
         "  --version           show the version\n";
}

// The version line that --version prints.
const char *DRV_version() { return "bremc 1.0"; }

// The words of a command as one line a shell would run as the same command.
std::string DRV_commandLine(const std::vector<std::string> &words) {
  std::string line;
  for (const std::string &w : words) {
    if (!line.empty()) line += ' ';
    // An empty word starts as not plain, so it is printed as '' and does not vanish from the
    // command.
    bool plain = !w.empty();
    // The loop takes unsigned char because isalnum is undefined for negative values, which bytes
    // above 127 would be where char is signed. Such bytes usually count as not plain, so the word
    // is quoted.
    for (unsigned char c : w)
      if (!isalnum(c) && !strchr("-_./=:,+@%", c)) plain = false;
    if (plain) {
      line += w;
      continue;
    }
    // Between single quotes a shell takes spaces, $ and backslashes literally, so only the quote
    // itself needs care below.
    line += '\'';
    for (char c : w) {
      // A single quote cannot stand inside single quotes, so this closes them, adds an escaped
      // quote and opens them again: it's becomes 'it'\''s'.
      if (c == '\'') line += "'\\''";
      else line += c;
    }
    line += '\'';
  }
  return line;
}
