/* Run-time library of compiled brem programs: input, output and timing
 * routines that the generated code calls, the failure routines of checked
 * programs, and the report of a stack overflow. Integers are 64-bit, floats
 * are doubles, and an array is passed as the address of its first element
 * with its element count in the slot just before it. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

/* ---- input: a small look-ahead over standard input ---- */

/* Bytes read from standard input but not yet consumed (EOF is stored too). */
static int lookahead[4];
static int lookaheadCount;

/* The byte k places ahead of the read position (k < 4), or EOF. */
static int peekByte(int k) {
  while (lookaheadCount <= k) lookahead[lookaheadCount++] = getchar();
  return lookahead[k];
}

/* Consumes and returns the next byte, or EOF. */
static int nextByte(void) {
  int c = peekByte(0);
  for (int i = 1; i < lookaheadCount; i++) lookahead[i - 1] = lookahead[i];
  lookaheadCount--;
  return c;
}

/* True for the ASCII digits. */
static int isDigit(int c) { return c >= '0' && c <= '9'; }

/* Consumes white space (space, tab, line feed, vertical tab, form feed,
 * carriage return). */
static void skipSpace(void) {
  for (;;) {
    int c = peekByte(0);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
      nextByte();
    else
      return;
  }
}

/* Reads an optionally signed decimal integer after white space into *out and
 * returns 1; returns 0 with *out = 0 when the input holds none there. A value
 * beyond the 64-bit range saturates. Nothing but white space is consumed when
 * no integer can be read. */
static int readInt(int64_t *out) {
  *out = 0;
  skipSpace();
  int sign = peekByte(0);
  int start = (sign == '-' || sign == '+') ? 1 : 0;
  if (!isDigit(peekByte(start))) return 0;
  if (start) nextByte();
  uint64_t limit = sign == '-' ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
  uint64_t value = 0;
  while (isDigit(peekByte(0))) {
    uint64_t digit = (uint64_t)(nextByte() - '0');
    if (value > (limit - digit) / 10)
      value = limit;
    else
      value = value * 10 + digit;
  }
  if (sign == '-')
    *out = value == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)value;
  else
    *out = (int64_t)value;
  return 1;
}

/* Reads an integer as readInt does; 0 when none can be read. */
int64_t getint(void) {
  int64_t value;
  readInt(&value);
  return value;
}

/* A growing text buffer for the bytes of one number. */
typedef struct {
  char *text;
  size_t length, capacity;
} NumberText;

/* Appends byte c to the number text; ends the program when memory runs out. */
static void appendByte(NumberText *t, int c) {
  if (t->length + 1 >= t->capacity) {
    size_t capacity = t->capacity ? 2 * t->capacity : 64;
    char *text = realloc(t->text, capacity);
    if (!text) {
      fputs("\nRan out of memory!\n", stderr);
      exit(1);
    }
    t->text = text;
    t->capacity = capacity;
  }
  t->text[t->length++] = (char)c;
  t->text[t->length] = '\0';
}

/* Reads a decimal number after white space into *out and returns 1: an
 * optional sign, digits with an optional fraction (or a fraction alone), and
 * an optional exponent. Returns 0 with *out = 0.0 when the input holds none
 * there; then only white space is consumed. */
static int readFloat(double *out) {
  *out = 0.0;
  skipSpace();
  int k = 0;
  if (peekByte(0) == '-' || peekByte(0) == '+') k = 1;
  int digitsFirst = isDigit(peekByte(k));
  if (!digitsFirst && !(peekByte(k) == '.' && isDigit(peekByte(k + 1)))) return 0;
  NumberText t = {0, 0, 0};
  if (k) appendByte(&t, nextByte());
  while (isDigit(peekByte(0))) appendByte(&t, nextByte());
  if (peekByte(0) == '.') {
    appendByte(&t, nextByte());
    while (isDigit(peekByte(0))) appendByte(&t, nextByte());
  }
  if (peekByte(0) == 'e' || peekByte(0) == 'E') {
    int s = (peekByte(1) == '-' || peekByte(1) == '+') ? 1 : 0;
    if (isDigit(peekByte(1 + s))) {
      appendByte(&t, nextByte());
      if (s) appendByte(&t, nextByte());
      while (isDigit(peekByte(0))) appendByte(&t, nextByte());
    }
  }
  *out = strtod(t.text, NULL);
  free(t.text);
  return 1;
}

/* Reads a number as readFloat does; 0.0 when none can be read. */
double getfloat(void) {
  double value;
  readFloat(&value);
  return value;
}

/* Reads one byte of standard input; -1 at end of input. */
int64_t getch(void) {
  int c = nextByte();
  return c == EOF ? -1 : (int64_t)(unsigned char)c;
}

/* The element count of an array: the slot before its first element; an
 * absent (null) array counts as empty. */
static int64_t arrayLength(const void *a) {
  return a ? ((const int64_t *)a)[-1] : 0;
}

/* The count n clamped to [0, length of a]. */
static int64_t clampCount(int64_t n, const void *a) {
  int64_t length = arrayLength(a);
  if (n > length) n = length;
  return n < 0 ? 0 : n;
}

/* Reads a count k, then k integers; keeps the first min(k, length) of them
 * from a[0] and drops the rest. Returns the number kept. Once a number cannot
 * be read (at the end of the input, or before a byte that starts none), no
 * later one can be either: every one left reads as 0, so the kept ones are
 * zeroed and the reading stops, however large k is. */
int64_t getarray(int64_t *a) {
  int64_t k = getint();
  int64_t keep = clampCount(k, a);
  for (int64_t i = 0; i < k; i++) {
    int64_t v;
    if (!readInt(&v)) {
      for (; i < keep; i++) a[i] = 0;
      break;
    }
    if (i < keep) a[i] = v;
  }
  return keep;
}

/* As getarray, with the numbers read as getfloat reads them. */
int64_t getfarray(double *a) {
  int64_t k = getint();
  int64_t keep = clampCount(k, a);
  for (int64_t i = 0; i < k; i++) {
    double v;
    if (!readFloat(&v)) {
      for (; i < keep; i++) a[i] = 0.0;
      break;
    }
    if (i < keep) a[i] = v;
  }
  return keep;
}

/* ---- output ---- */

/* Prints an integer in decimal, no line break. */
void putint(int64_t x) { printf("%lld", (long long)x); }

/* Prints a float with six decimals, no line break. */
void putfloat(double x) { printf("%f", x); }

/* Writes the byte c. */
void putch(int64_t c) { putchar((int)(unsigned char)c); }

/* Prints "n:" and then the first n elements, each after a space, and a line
 * break. */
void putarray(int64_t n, int64_t *a) {
  n = clampCount(n, a);
  printf("%lld:", (long long)n);
  for (int64_t i = 0; i < n; i++) printf(" %lld", (long long)a[i]);
  putchar('\n');
}

/* As putarray for an array of floats. */
void putfarray(int64_t n, double *a) {
  n = clampCount(n, a);
  printf("%lld:", (long long)n);
  for (int64_t i = 0; i < n; i++) printf(" %f", a[i]);
  putchar('\n');
}

/* ---- timing ---- */

/* The monotonic clock in seconds. */
static double nowSeconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Time of the last starttime; until the first one, the program's start. */
static double timerStart;

/* Takes the program's start time before main runs. */
__attribute__((constructor)) static void startClock(void) { timerStart = nowSeconds(); }

/* Records the start of a timed interval. */
void starttime(void) { timerStart = nowSeconds(); }

/* Writes the seconds since the last starttime to standard error. */
void stoptime(void) {
  double now = nowSeconds();
  fflush(stdout);
  fprintf(stderr, "timer: %.6f s\n", now - timerStart);
}

/* ---- run-time errors ---- */

/* The exit status of every run-time error: a failed check and a stack
 * overflow. */
enum { RUNTIME_ERROR_STATUS = 3 };

/* The source's name, as the checked program hands it over at its start. */
static char *sourceName;

/* Records the source's name: its length n, then its bytes four to an
 * argument, the first byte lowest. */
void __brem_source(int64_t n, ...) {
  if (n < 0 || n > 65536) return;
  char *name = malloc((size_t)n + 1);
  if (!name) return;
  va_list args;
  va_start(args, n);
  uint32_t word = 0;
  for (int64_t i = 0; i < n; i++) {
    if (i % 4 == 0) word = (uint32_t)va_arg(args, int64_t);
    name[i] = (char)((word >> (8 * (i % 4))) & 0xff);
  }
  va_end(args);
  name[n] = '\0';
  free(sourceName);
  sourceName = name;
}

/* Ends the program after a failed check at line:col: standard output is
 * flushed, then one line "FILE:LINE:COL: error: WHAT" goes to standard
 * error. */
static void checkFailed(int64_t line, int64_t col, const char *format, ...) {
  fflush(stdout);
  fprintf(stderr, "%s:%lld:%lld: error: ", sourceName ? sourceName : "?", (long long)line,
          (long long)col);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  exit(RUNTIME_ERROR_STATUS);
}

/* An array index below 0 or not below the length. */
void __brem_index_fail(int64_t index, int64_t length, int64_t line, int64_t col) {
  checkFailed(line, col, "array index %lld out of range for length %lld", (long long)index,
              (long long)length);
}

/* A null object or array where one is used. */
void __brem_null_fail(int64_t use, int64_t line, int64_t col) {
  static const char *const uses[] = {
      "null object or array",       "field of a null object", "method call on a null object",
      "length of a null array",     "index into a null array", "putarray of a null array",
      "getarray of a null array"};
  checkFailed(line, col, "%s", uses[use >= 1 && use <= 6 ? use : 0]);
}

/* new T[n] with a negative n or one whose byte count overflows. */
void __brem_length_fail(int64_t n, int64_t line, int64_t col) {
  if (n < 0)
    checkFailed(line, col, "new array of negative length %lld", (long long)n);
  checkFailed(line, col, "new array of length %lld is too large", (long long)n);
}

/* malloc gave no memory. */
void __brem_alloc_fail(int64_t bytes, int64_t line, int64_t col) {
  checkFailed(line, col, "out of memory allocating %lld bytes", (long long)bytes);
}

/* An integer division by zero, or INT64_MIN / -1. */
void __brem_div_fail(int64_t left, int64_t right, int64_t line, int64_t col) {
  if (right == 0)
    checkFailed(line, col, "division by zero (%lld / 0)", (long long)left);
  checkFailed(line, col, "division overflow (%lld / %lld)", (long long)left, (long long)right);
}

/* ---- stack overflow ---- */

/* An address near the top of the main stack, and the most the stack may
 * grow to (0 when unlimited). */
static uintptr_t stackTop;
static uintptr_t stackLimit;

/* Writes text to standard error with write alone (safe in a signal handler). */
static void writeError(const char *text) {
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(2, text, left);
    if (n <= 0) return;
    text += n;
    left -= (size_t)n;
  }
}

/* The stack pointer of the interrupted code, or 0 where it is not known. */
static uintptr_t interruptedStackPointer(void *context) {
  const ucontext_t *uc = context;
  (void)uc;
#if defined(__x86_64__)
  return (uintptr_t)uc->uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
  return (uintptr_t)uc->uc_mcontext.sp;
#else
  return 0;
#endif
}

/* Whether a fault at address came from the stack growing past its end: the
 * address lies in the stack's range, or just below the stack pointer. */
static int isStackOverflow(uintptr_t address, void *context) {
  if (address > stackTop) return 0;
  if (stackLimit && address + stackLimit + (1u << 20) >= stackTop) return 1;
  uintptr_t sp = interruptedStackPointer(context);
  return sp && address + (64u << 10) >= sp && address <= sp + (64u << 10);
}

/* On a fault past the end of the stack: flushes standard output, writes one
 * line and ends with the run-time error status. Any other fault goes on as
 * it would without the handler. The handler runs on its own stack. */
static void onSegv(int sig, siginfo_t *info, void *context) {
  if (!isStackOverflow((uintptr_t)info->si_addr, context)) {
    signal(sig, SIG_DFL);  /* the faulting access runs again and ends the program */
    return;
  }
  fflush(stdout);
  if (sourceName) {
    writeError(sourceName);
    writeError(": ");
  }
  writeError("error: stack overflow (recursion too deep)\n");
  _exit(RUNTIME_ERROR_STATUS);
}

/* Installs the stack overflow report before main runs. */
__attribute__((constructor)) static void watchStack(void) {
  int here;
  stackTop = (uintptr_t)&here;
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    stackLimit = (uintptr_t)limit.rlim_cur;
  static char altStack[64 << 10];
  stack_t ss;
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  ss.ss_flags = 0;
  if (sigaltstack(&ss, NULL) != 0) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = onSegv;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, NULL);
  sigaction(SIGBUS, &sa, NULL);
}
