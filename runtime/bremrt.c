/* Run-time library of compiled brem programs: input, output and timing
 * routines that the generated code calls. Integers are 64-bit, floats are
 * doubles, and an array is passed as the address of its first element with
 * its element count in the slot just before it. */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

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
