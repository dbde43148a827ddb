/* What the C twins of the kernels share with brem programs: the run-time
 * routines of libbremrt.a, and arrays laid out as brem lays them out, the
 * element count in the 8-byte slot before the first element. */
#include <stdint.h>
#include <stdlib.h>

int64_t getint(void);
double getfloat(void);
void putint(int64_t x);
void putfloat(double x);
void putch(int64_t c);

/* A new array of n 8-byte elements, not cleared, as `new int[n]`. */
static inline void *new_array(int64_t n) {
  int64_t *p = malloc((size_t)(n + 1) * 8);
  p[0] = n;
  return p + 1;
}
