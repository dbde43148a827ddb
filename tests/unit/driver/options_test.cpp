// The command line of bremc as the library reads it, the end position the
// notes rely on, and the quoting of printed commands.
#include <gtest/gtest.h>

#include "driver/diagnostics.h"
#include "driver/options.h"

namespace {

// Reads a command line given as one string of words split at spaces.
DRV_parsed parse(const std::string &line) {
  // An adjacent pair of spaces gives an empty word ("a  b" becomes "a", "", "b"), a trailing space
  // gives none, and an empty line gives no words at all. A word that itself holds a space cannot
  // be written this way.
  std::vector<std::string> words;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return DRV_parseOptions(words);
}

TEST(Options, GoalsAndTheirFiles) {
  EXPECT_EQ(parse("a.brm").options.goal, DRV_goal::executable);
  EXPECT_EQ(parse("-S a.brm").options.goal, DRV_goal::module);
  EXPECT_EQ(parse("-c a.brm").options.goal, DRV_goal::object);
  EXPECT_EQ(parse("-fsyntax-only a.brm").options.goal, DRV_goal::syntaxOnly);
  // The action is asserted before emit and output are dereferenced, so a refused line ends the
  // test here. The same "-o -" is refused below when the goal is an executable.
  DRV_parsed emit = parse("--emit=stm -o - a.brm");
  ASSERT_EQ(emit.action, DRV_parsed::Action::compile);
  EXPECT_EQ(emit.options.goal, DRV_goal::emit);
  EXPECT_STREQ(emit.options.emit->suffix, ".4.stm");
  EXPECT_EQ(*emit.options.output, "-");
  // A repeated goal is one goal; '-' is the input, not an option.
  EXPECT_EQ(parse("-S -S -").options.input, "-");
  EXPECT_TRUE(parse("x.o").options.inputIsObject());
  EXPECT_FALSE(parse("x.brm").options.inputIsObject());
}

TEST(Options, LinkWordsKeepTheirOrder) {
  // An option and its separate argument come out as one word: "-L /opt/lib" becomes "-L/opt/lib"
  // and "-l foo" becomes "-lfoo". The commas of -Wl stay unsplit, and the source file between the
  // options leaves no gap in the list. Order matters because a linker searches libraries in the
  // order given.
  DRV_parsed p = parse("-lm -L /opt/lib a.brm -Wl,-z,now -l foo -L/x");
  ASSERT_EQ(p.action, DRV_parsed::Action::compile);
  std::vector<std::string> want{"-lm", "-L/opt/lib", "-Wl,-z,now", "-lfoo", "-L/x"};
  EXPECT_EQ(p.options.linkArgs, want);
}

TEST(Options, SettingsThatChangeNothingOrTheMessages) {
  // The three warning options need only be accepted; no field is checked for them. With an input
  // present, -v is a setting, while alone it is an error (see Refusals).
  DRV_parsed p = parse("-w -Wall -Werror -v -### -fdiagnostics-color=never a.brm");
  ASSERT_EQ(p.action, DRV_parsed::Action::compile);
  EXPECT_TRUE(p.options.verbose);
  EXPECT_TRUE(p.options.dryRun);
  EXPECT_EQ(p.options.color, DRV_color::never);
  EXPECT_EQ(parse("-fdiagnostics-color a.brm").options.color, DRV_color::always);
  // The last colour option wins: always followed by auto ends as automatic.
  EXPECT_EQ(parse("-fdiagnostics-color=always -fdiagnostics-color=auto a.brm").options.color,
            DRV_color::automatic);
}

TEST(Options, Refusals) {
  // Each error is compared whole, so rewording a message means changing its row. The rows also fix
  // how exact the matching is: -W is unknown although -Wall is accepted, and -l as the last word
  // lacks its argument.
  struct Case {
    const char *line, *error;
  } cases[] = {
      {"-g a.brm", "'-g' is not supported: bremc produces no debug information"},
      {"-S --emit=ll a.brm", "-S and --emit=ll cannot be combined"},
      {"--emit=ast --emit=irp a.brm", "--emit=ast and --emit=irp cannot be combined"},
      {"--emit=cfg --pipeline=files a.brm", "--emit=cfg compiles in one process: it cannot be combined with --pipeline=files"},
      {"--explore --pipeline=files a.brm", "--explore compiles in one process: it cannot be combined with --pipeline=files"},
      {"--explore -S a.brm", "--explore and -S cannot be combined"},
      {"--emit=tree a.brm", "unknown --emit kind 'tree' (known: ast, irp, stm, ins, ll, cfg)"},
      {"-o - a.brm", "an executable cannot be written to standard output (-o -)"},
      {"-c x.o", "x.o is an object file: it can only be linked (drop -c)"},
      {"--run -S a.brm", "--run cannot be combined with -S"},
      {"--run -o p a.brm", "--run cannot be combined with -o"},
      {"-fdiagnostics-color=yes a.brm", "-fdiagnostics-color takes auto, always or never, not 'yes'"},
      {"-W a.brm", "unknown option '-W' (see bremc --help)"},
      {"a.brm -l", "missing argument to '-l'"},
      {"-v", "no input file (see bremc --help)"},
  };
  for (const Case &c : cases) {
    DRV_parsed p = parse(c.line);
    EXPECT_EQ(p.action, DRV_parsed::Action::error) << c.line;
    EXPECT_EQ(p.error, c.error) << c.line;
  }
  // A request for help is an action of its own, even when an input file is named before it.
  EXPECT_EQ(parse("a.brm --help").action, DRV_parsed::Action::help);
}

TEST(Options, EveryAvailableEmitKindIsInTheHelp) {
  std::string help = DRV_helpText();
  // The equality tests both directions: an available kind must appear, as "FILE.4.stm" does for
  // stm, and an unavailable one must be absent.
  for (const DRV_emitKind &kind : DRV_emitKinds())
    EXPECT_EQ(help.find(std::string("FILE") + kind.suffix) != std::string::npos, kind.available) << kind.name;
}

TEST(Diagnostics, EndPositionCountsAsTheScanner) {
  struct Case {
    const char *source;
    long line, col;
  } cases[] = {
      {"", 1, 1},
      {"ab", 1, 3},
      {"a\tb\n", 2, 1},
      {"a\r\nb\r", 2, 2},        // a carriage return outside comments counts no column
      {"a /* x\r */", 1, 11},     // inside a comment every byte but a line feed counts
      {"a // x\r\n", 2, 1},
      {"/* a\nbc */d", 2, 7},
  };
  for (const Case &c : cases) {
    std::pair<long, long> want{c.line, c.col};
    EXPECT_EQ(DRV_endPosition(c.source), want) << c.source;
  }
}

TEST(Diagnostics, EndOfInputNoteOnlyWhenNoTokenEndsThere) {
  // The text "x\n" ends at 2:1, exactly where the error is, and its last byte is a line feed, so
  // no token can be meant and the note appears.
  DRV_positioned p{2, 1, "syntax error"};
  EXPECT_NE(DRV_renderPositioned("f", "x\n", p, false).find("note: the input ends here"), std::string::npos);
  // "x}" ends in a token, so an error there may be at that token.
  DRV_positioned q{1, 3, "syntax error"};
  EXPECT_EQ(DRV_renderPositioned("f", "x}", q, false).find("note:"), std::string::npos);
  // The caret may stand past the text: column 3 puts two spaces before it, under the position
  // after "x}".
  EXPECT_EQ(DRV_renderPositioned("f", "x}", q, false), "f:1:3: error: syntax error\nx}\n  ^\n");
}

TEST(Diagnostics, CommandLineQuoting) {
  // Words of plain characters stay bare, and a space forces single quotes. An apostrophe closes
  // the quotes, stands escaped, and opens them again. The empty word becomes '' because it would
  // otherwise vanish from the printed command.
  EXPECT_EQ(DRV_commandLine({"/usr/bin/clang-16", "-O2", "-Wl,-z,now", "a b", "it's", ""}),
            "/usr/bin/clang-16 -O2 -Wl,-z,now 'a b' 'it'\\''s' ''");
}

}  // namespace
