// The explorer page. The program is compiled once in memory with every
// stage file's text handed over and every function's graphs recorded; the
// graphs go through Graphviz (a few processes at once, each given many
// graphs, each started with an argument vector); and the page is written
// with the texts cut into per-function pieces, each stage and each
// function's drawings in a JSON script element of its own, so that the page
// reads only what a pane shows when it is first shown.
#include "driver/explore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "dataflow/dot.h"
#include "driver/capture.h"
#include "driver/diagnostics.h"
#include "driver/pipeline.h"
#include "driver/process.h"
#include "support/utf8.h"
#include "support/util.h"

#include <zlib.h>

// The page's style sheet and script (explore_page.cpp).
extern const char EXPLORE_style[];
extern const char EXPLORE_script[];

namespace {

namespace fs = std::filesystem;

// A graph with more lines than this (nodes, edges) is not drawn: Graphviz
// would take long, and nobody reads such a drawing. Interference graphs are
// dense, and their drawings large, sooner.
const size_t kMaxGraphLines = 2500;
const size_t kMaxInterferenceLines = 1000;

// The number of lines of a DOT text.
size_t lineCount(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Whether the graph (of kind ig when interference) is drawn.
bool drawn(const std::string &graph, bool interference) {
  return !graph.empty() && lineCount(graph) <= (interference ? kMaxInterferenceLines : kMaxGraphLines);
}

// The drawings of this many functions share one data element of the page.
const int kGraphGroup = 16;

// --- The texts, cut by function ----------------------------------------

// Consecutive parts of a stage's text, each of one function ("" for the
// parts that belong to none).
struct Pieces {
  std::vector<std::pair<std::string, std::string>> parts;
  // Adds a line to the part of fn (a new part when fn differs from the last).
  void add(const std::string &fn, const std::string &line) {
    if (parts.empty() || parts.back().first != fn) parts.emplace_back(fn, "");
    parts.back().second += line;
  }
};

// Calls each(line) for every line of text, its line end included.
template <typename F>
void forEachLine(const std::string &text, F each) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    each(text.substr(start, end - start));
    start = end;
  }
}

// Whether line begins with prefix.
bool startsWith(const std::string &line, const char *prefix) {
  return line.compare(0, strlen(prefix), prefix) == 0;
}

// The text between the first `open` and the next `close` after it ("" when absent).
std::string between(const std::string &line, const std::string &open, const std::string &close) {
  size_t a = line.find(open);
  if (a == std::string::npos) return "";
  a += open.size();
  size_t b = line.find(close, a);
  return b == std::string::npos ? "" : line.substr(a, b - a);
}

// The source listing (B.1.src) by method: main, then each class's methods
// as Class$method; a class's header and fields belong to no function.
Pieces splitListing(const std::string &text) {
  Pieces p;
  std::string cls, fn;
  int depth = 0, fnDepth = -1;
  forEachLine(text, [&](const std::string &line) {
    if (depth == 0 && startsWith(line, "public class ")) {
      std::istringstream words(line.substr(13));
      words >> cls;
    } else if (fnDepth < 0 && startsWith(line, "public ") && line.find('(') != std::string::npos &&
               depth == (cls.empty() ? 0 : 1)) {
      std::string head = line.substr(0, line.find('('));
      while (!head.empty() && head.back() == ' ') head.pop_back();
      std::string name = head.substr(head.rfind(' ') + 1);
      fn = cls.empty() ? name : cls + "$" + name;
      fnDepth = depth;
    }
    p.add(fn, line);
    for (char c : line) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    if (fnDepth >= 0 && depth <= fnDepth) {
      fn.clear();
      fnDepth = -1;
    }
  });
  return p;
}

// The IR of B.3.irp by <FuncDecl> element.
Pieces splitIrp(const std::string &text) {
  Pieces p;
  std::string fn;
  bool awaitName = false;
  std::vector<std::string> held;  // the <FuncDecl> line, until its name is known
  forEachLine(text, [&](const std::string &line) {
    if (startsWith(line, "<FuncDecl>")) {
      awaitName = true;
      held.push_back(line);
      return;
    }
    if (awaitName) {
      fn = between(line, "<name>", "</name>");
      awaitName = false;
      for (const std::string &h : held) p.add(fn, h);
      held.clear();
    }
    p.add(fn, line);
    if (startsWith(line, "</FuncDecl>")) fn.clear();
  });
  for (const std::string &h : held) p.add(fn, h);
  return p;
}

// The four sections of B.4.stm, each by function.
std::vector<Pieces> splitStm(const std::string &text) {
  std::vector<Pieces> sections(4);
  const char *heads[] = {"------Original IR Tree------", "------Linearized IR Tree------",
                         "------Basic Blocks------", "------Canonical IR Tree------"};
  size_t section = 0;
  std::string fn;
  bool awaitName = false;
  std::string held;
  forEachLine(text, [&](const std::string &line) {
    for (size_t k = 0; k < 4; k++)
      if (startsWith(line, heads[k])) section = k;
    if (section == 0 && startsWith(line, heads[0])) {
      awaitName = true;
      held = line;
      return;
    }
    if (awaitName) {
      fn = between(line, "T_FuncDecl(String(\"", "\")");
      awaitName = false;
      sections[0].add(fn, held);
    }
    sections[section].add(fn, line);
  });
  if (awaitName) sections[0].add(fn, held);
  return sections;
}

// The instruction listing B.5.ins by "For function" header.
Pieces splitIns(const std::string &text) {
  Pieces p;
  std::string fn;
  forEachLine(text, [&](const std::string &line) {
    if (startsWith(line, "------For function ----- ")) {
      fn = line.substr(25);
      while (!fn.empty() && (fn.back() == '\n' || fn.back() == '\r')) fn.pop_back();
    }
    p.add(fn, line);
  });
  return p;
}

// The module B.7.ssa by define ... } with the blank line after it.
Pieces splitModule(const std::string &text) {
  Pieces p;
  std::string fn;
  bool closed = false;
  forEachLine(text, [&](const std::string &line) {
    if (startsWith(line, "define ")) {
      fn = between(line, "@", "(");
      closed = false;
    } else if (closed && line != "\n") {
      fn.clear();
    }
    p.add(fn, line);
    if (line == "}\n") closed = true;
    else if (closed && line == "\n") fn.clear(), closed = false;
  });
  return p;
}

// --- The compile --------------------------------------------------------

// What the compile left for the page.
struct Compiled {
  std::map<std::string, std::string> texts;  // by suffix
  std::vector<DOT_drawings> graphs;
  bool failed = false;
  std::string failedStage;
  std::string messages;  // everything the stages wrote
};

// Compiles the source with every text and drawing kept.
Compiled compile(const std::string &source, const EXPLORE_options &options) {
  Compiled c;
  DOT_recorder recorder(true);
  PIPE_options pipe;
  pipe.baseName = "prog";
  PIPE_stage current = PIPE_stage::srcparse;
  pipe.onStage = [&](PIPE_stage stage) {
    current = stage;
    if (options.poll) options.poll();
  };
  pipe.onText = [&](const std::string &suffix, const std::string &text) {
    if (suffix != ".6.ins") c.texts[suffix] = text;  // the XML listing is not shown
  };
  DRV_capturedStreams captured;
  if (!captured.ok()) throw EXPLORE_error("cannot keep the stage messages");
  U_setExitHandler(DRV_throwStageEnd);
  try {
    std::string module = PIPE_compile(source, pipe);
  } catch (const DRV_stageEnd &) {
    c.failed = true;
    c.failedStage = PIPE_stageName(current);
  } catch (...) {
    U_setExitHandler(nullptr);
    throw;
  }
  U_setExitHandler(nullptr);
  auto [out, err] = captured.take();
  c.messages = out + err;
  c.graphs = recorder.functions();
  return c;
}

// --- Graphviz -----------------------------------------------------------

// A directory of its own under $TMPDIR (or /tmp), removed with its files.
class ScratchDir {
 public:
  ScratchDir() {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/bremc-explore-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
      throw EXPLORE_error("cannot create a temporary directory: " + std::string(strerror(errno)));
    path_ = buffer.data();
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  // The path of a file inside.
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes text to path; false when it cannot.
bool writeText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return !out.fail();
}

// Starts dot on the file in, its SVG going to the file out and its
// messages to the file err; returns its process id.
pid_t startDot(const std::string &dot, const std::string &in, const std::string &out,
               const std::string &err) {
  // With -o, dot would keep only the last graph of the file: its standard
  // output takes them all.
  std::vector<std::string> args{dot, "-Tsvg", in};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw EXPLORE_error("cannot start " + dot + ": " + strerror(errno));
  if (pid == 0) {
    // The child gets every signal again (the caller may block some).
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDONLY);
    int svg = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int messages = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || svg < 0 || messages < 0 || dup2(null, 0) < 0 || dup2(svg, 1) < 0 ||
        dup2(messages, 2) < 0)
      _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The whole text of a file ("" when it cannot be read).
std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Why a dot that ended with the given wait status failed ("" when it did not).
std::string dotFailure(const std::string &dot, int status, const std::string &messages) {
  if (WIFSIGNALED(status)) return dot + " was killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return dot + " failed with exit status " + std::to_string(WEXITSTATUS(status)) +
         (messages.empty() ? "" : ": " + messages);
}

// The SVG without what the page does not need: Graphviz's comments, and the
// attributes every text of a block has (the page's style sheet gives them).
std::string slimSvg(const std::string &svg) {
  std::string out;
  out.reserve(svg.size());
  static const std::string dropped[] = {" font-family=\"monospace\"", " font-size=\"10.00\"",
                                        " text-anchor=\"start\""};
  for (size_t i = 0; i < svg.size();) {
    if (svg.compare(i, 4, "<!--") == 0) {
      size_t e = svg.find("-->", i);
      i = e == std::string::npos ? svg.size() : e + 3;
      continue;
    }
    bool skipped = false;
    if (svg[i] == ' ')
      for (const std::string &d : dropped)
        if (svg.compare(i, d.size(), d) == 0) {
          i += d.size();
          skipped = true;
          break;
        }
    if (!skipped) out += svg[i++];
  }
  return out;
}

// The SVG of every graph, in order. The graphs go to dot in batches of
// consecutive graphs, a few processes at once, a new one started as soon as
// one ends; Graphviz's warnings are passed on to the standard error stream.
std::vector<std::string> drawAll(const std::vector<const std::string *> &graphs,
                                 const EXPLORE_options &options) {
  std::vector<std::string> svgs;
  if (graphs.empty()) return svgs;
  std::string named = options.dot.empty() ? "dot" : options.dot;
  std::string dot = DRV_findProgram(named).value_or("");
  if (dot.empty())
    throw EXPLORE_error("the explorer draws its graphs with Graphviz, but '" + named +
                        "' was not found (install the package graphviz)");
  size_t jobs = options.jobs > 0 ? static_cast<size_t>(options.jobs)
                                 : std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 8);
  // Batches of about 200 kB of DOT each, at least one graph.
  std::vector<size_t> firsts{0};
  size_t sum = 0;
  for (size_t k = 0; k < graphs.size(); k++) {
    sum += graphs[k]->size();
    if (sum >= 200000 && k + 1 < graphs.size()) {
      firsts.push_back(k + 1);
      sum = 0;
    }
  }
  firsts.push_back(graphs.size());
  size_t batches = firsts.size() - 1;
  ScratchDir scratch;
  auto file = [&](const char *what, size_t j) { return scratch.file(what + std::to_string(j)); };
  std::map<pid_t, size_t> running;
  std::string failure;
  size_t next = 0;
  // Every child is waited for, however the drawing ends.
  auto waitOne = [&]() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, 0)) < 0 && errno == EINTR) {
    }
    auto found = running.find(pid);
    if (pid < 0 || found == running.end()) {
      running.clear();
      return;
    }
    size_t j = found->second;
    running.erase(found);
    std::string messages = readText(file("err", j));
    std::string why = dotFailure(dot, status, messages);
    if (!why.empty() && failure.empty()) failure = why;
    if (why.empty() && !messages.empty()) fwrite(messages.data(), 1, messages.size(), stderr);
  };
  try {
    while (next < batches || !running.empty()) {
      if (next < batches && running.size() < jobs && failure.empty()) {
        std::string text;
        for (size_t k = firsts[next]; k < firsts[next + 1]; k++) text += *graphs[k];
        if (!writeText(file("in", next), text))
          throw EXPLORE_error("cannot write the graphs for Graphviz in " + file("in", next));
        running.emplace(startDot(dot, file("in", next), file("out", next), file("err", next)), next);
        next++;
        continue;
      }
      if (running.empty()) break;
      waitOne();
      if (options.poll) options.poll();
    }
  } catch (...) {
    for (const auto &r : running) kill(r.first, SIGTERM);
    while (!running.empty()) waitOne();
    throw;
  }
  if (!failure.empty()) throw EXPLORE_error(failure);
  for (size_t j = 0; j < batches; j++) {
    std::string text = readText(file("out", j));
    size_t start = 0;
    for (size_t k = firsts[j]; k < firsts[j + 1]; k++) {
      size_t open = text.find("<svg", start);
      size_t end = open == std::string::npos ? open : text.find("</svg>", open);
      if (end == std::string::npos) throw EXPLORE_error("Graphviz drew fewer graphs than it was given");
      end += 6;
      std::string svg = text.substr(open, end - open);
      svgs.push_back(slimSvg(svg));
      start = end;
    }
  }
  return svgs;
}


// --- The page -----------------------------------------------------------

std::string jsonText(const std::string &text, bool htmlSafe);

// A JSON array of the pieces: [function index or -1, text] each.
std::string piecesJson(const Pieces &p, const std::map<std::string, int> &index) {
  std::string out = "[";
  for (size_t k = 0; k < p.parts.size(); k++) {
    auto found = index.find(p.parts[k].first);
    int i = p.parts[k].first.empty() || found == index.end() ? -1 : found->second;
    if (k > 0) out += ',';
    out += "[" + std::to_string(i) + "," + jsonText(p.parts[k].second, false) + "]";
  }
  out += "]";
  return out;
}

// A data element of the page: plain JSON.
std::string dataElement(const std::string &id, const std::string &json) {
  return "<script type=\"application/json\" id=\"" + id + "\">" + json + "</script>\n";
}

// The bytes in base64 (whose letters cannot end a script element).
std::string base64(const std::string &bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The text in gzip form.
std::string gzip(const std::string &text) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EXPLORE_error("cannot compress the page's data");
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw EXPLORE_error("cannot compress the page's data");
  return out;
}

// A data element of the page: JSON, compressed, in base64 (which needs no
// escaping in a script element). The page reads it only when a pane needs it.
std::string packedElement(const std::string &id, const std::string &json) {
  return "<script type=\"application/gzip\" id=\"" + id + "\">" + base64(gzip(json)) + "</script>\n";
}

}  // namespace

// The input's path with another suffix.
std::string EXPLORE_besideSource(const std::string &input, const std::string &suffix) {
  std::string path = input;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".brm") == 0) path.erase(path.size() - 4);
  return path + suffix;
}

// Escapes text as a JSON string safe inside a script element.
std::string EXPLORE_jsonString(const std::string &text) { return jsonText(text, true); }

namespace {

// Text as a JSON string; with htmlSafe, also with '<', '>' and '&' escaped.
std::string jsonText(const std::string &text, bool htmlSafe) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  out.reserve(text.size() + text.size() / 8 + 2);
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = U_utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      i++;
      continue;
    }
    if (n > 1) {
      // U+2028 and U+2029 end lines in script text; escaped to be safe anywhere.
      if (n == 3 && c == 0xe2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xa8)
        out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      else
        out.append(text, i, n);
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '<': out += htmlSafe ? "\\u003c" : "<"; break;
      case '>': out += htmlSafe ? "\\u003e" : ">"; break;
      case '&': out += htmlSafe ? "\\u0026" : "&"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    i++;
  }
  out += '"';
  return out;
}

}  // namespace

// Makes the page.
std::string EXPLORE_page(const std::string &source, const EXPLORE_options &options) {
  Compiled c = compile(source, options);

  // The functions: those converted, else those the earlier stages name.
  std::vector<std::string> names;
  std::map<std::string, int> index;
  auto name = [&](const std::string &fn) {
    if (!fn.empty() && index.emplace(fn, static_cast<int>(names.size())).second) names.push_back(fn);
  };
  for (const DOT_drawings &d : c.graphs) name(d.name);
  std::map<std::string, Pieces> pieces;
  std::vector<Pieces> stm;
  if (c.texts.count(".1.src")) pieces["src"] = splitListing(c.texts[".1.src"]);
  if (c.texts.count(".3.irp")) pieces["irp"] = splitIrp(c.texts[".3.irp"]);
  if (c.texts.count(".4.stm")) {
    stm = splitStm(c.texts[".4.stm"]);
    for (int k = 0; k < 4; k++) pieces["stm" + std::to_string(k)] = stm[k];
  }
  if (c.texts.count(".5.ins")) pieces["ins"] = splitIns(c.texts[".5.ins"]);
  if (c.texts.count(".7.ssa")) pieces["ssa"] = splitModule(c.texts[".7.ssa"]);
  for (const char *key : {"irp", "ins", "ssa", "src"})
    if (pieces.count(key))
      for (const auto &part : pieces[key].parts) name(part.first);
  if (options.poll) options.poll();

  // Every graph small enough is drawn.
  std::vector<const std::string *> toDraw;
  for (const DOT_drawings &d : c.graphs)
    for (const std::string *g : {&d.before, &d.after, &d.interference})
      if (drawn(*g, g == &d.interference)) toDraw.push_back(g);
  std::vector<std::string> svgs = drawAll(toDraw, options);

  // Meta data: the file, the functions, the stages and the diagnostic.
  struct StageInfo {
    const char *key, *title, *suffix, *stage;
  };
  const StageInfo stages[] = {
      {"src", "1 src", ".1.src", "srcparse"},         {"ast", "2 ast", ".2.ast", "srcparse"},
      {"irp", "3 irp", ".3.irp", "irbuild"},          {"stm0", "4 stm: original", ".4.stm", "llvmemit"},
      {"stm1", "4 stm: linearized", ".4.stm", "llvmemit"}, {"stm2", "4 stm: blocks", ".4.stm", "llvmemit"},
      {"stm3", "4 stm: canonical", ".4.stm", "llvmemit"}, {"ins", "5 ins", ".5.ins", "llvmemit"},
      {"ssa", "7 ssa", ".7.ssa", "ssagen"},
  };
  std::string meta = "{\"file\":" + EXPLORE_jsonString(options.fileName) + ",\"functions\":[";
  for (size_t k = 0; k < names.size(); k++) meta += (k ? "," : "") + EXPLORE_jsonString(names[k]);
  meta += "],\"stages\":[";
  for (size_t k = 0; k < std::size(stages); k++) {
    bool ran = c.texts.count(stages[k].suffix) != 0;
    meta += std::string(k ? "," : "") + "{\"key\":\"" + stages[k].key + "\",\"title\":" +
            EXPLORE_jsonString(stages[k].title) + ",\"program\":\"" + stages[k].stage +
            "\",\"ran\":" + (ran ? "true" : "false") + "}";
  }
  meta += "],\"failed\":" + std::string(c.failed ? EXPLORE_jsonString(c.failedStage) : "null");
  std::optional<DRV_positioned> at = c.failed ? DRV_findPositioned(c.messages) : std::nullopt;
  if (at)
    meta += ",\"diagnostic\":{\"line\":" + std::to_string(at->line) + ",\"col\":" + std::to_string(at->col) +
            ",\"message\":" + EXPLORE_jsonString(at->message) + "}";
  else
    meta += ",\"diagnostic\":null";
  meta += ",\"messages\":" + EXPLORE_jsonString(c.messages) + "}";

  std::string page;
  page.reserve(source.size() * 2 + 1024);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += DOT_htmlText("brem explorer: " + options.fileName);
  page += "</title>\n<style>\n";
  page += EXPLORE_style;
  page += "</style>\n</head>\n<body>\n";
  page += "<noscript>The explorer needs JavaScript.</noscript>\n";
  page += dataElement("brem-meta", meta);
  page += dataElement("brem-source", EXPLORE_jsonString(source));
  if (c.texts.count(".2.ast")) page += packedElement("brem-stage-ast", jsonText(c.texts[".2.ast"], false));
  for (const auto &[key, p] : pieces) page += packedElement("brem-stage-" + key, piecesJson(p, index));
  // Each function's drawings: the SVG, or why there is none; the functions
  // go in groups of kGraphGroup to one element, which compresses better.
  size_t next = 0;
  std::map<int, std::string> groups;
  for (const DOT_drawings &d : c.graphs) {
    auto found = index.find(d.name);
    if (found == index.end()) continue;
    std::string json = "\"" + std::to_string(found->second) + "\":{";
    const char *keys[] = {"before", "after", "ig"};
    const std::string *texts[] = {&d.before, &d.after, &d.interference};
    for (int k = 0; k < 3; k++) {
      json += std::string(k ? "," : "") + "\"" + keys[k] + "\":";
      if (texts[k]->empty()) {
        json += "{\"note\":\"not drawn\"}";
      } else if (!drawn(*texts[k], k == 2)) {
        json += "{\"note\":" +
                jsonText("too large to draw here (" + std::to_string(lineCount(*texts[k])) +
                         " lines of DOT); ssagen --dot and bremc --emit=cfg write it", false) + "}";
      } else {
        json += "{\"svg\":" + jsonText(svgs[next++], false) + "}";
      }
    }
    json += "}";
    std::string &group = groups[found->second / kGraphGroup];
    group += group.empty() ? "{" : ",";
    group += json;
  }
  for (auto &[g, json] : groups) page += packedElement("brem-graphs-" + std::to_string(g), json + "}");
  page += "<script>\n";
  page += EXPLORE_script;
  page += "</script>\n</body>\n</html>\n";
  return page;
}
