/* Recursive calls, the C twin of fib.brm: the method is called through the
 * object's slot. */
#include "brem.h"

typedef struct Fib Fib;
struct Fib {
  int64_t (*fib)(Fib *self, int64_t n);
};

static int64_t Fib_fib(Fib *self, int64_t n) {
  if (n < 2) return n;
  return self->fib(self, n - 1) + self->fib(self, n - 2);
}

int main(void) {
  int64_t n = (int64_t)getfloat();
  Fib *f = malloc(sizeof *f);
  f->fib = Fib_fib;
  putint(f->fib(f, n));
  putch(10);
  return 0;
}
