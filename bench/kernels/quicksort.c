/* Quicksort, the C twin of quicksort.brm: the sorter is an object whose
 * method is called through its slot. */
#include "brem.h"

/* Fills an array with pseudo-random numbers, sorts it through the object's function pointer and
   adds a position-weighted checksum, once per repetition. The generator's state carries over
   between repetitions. */
typedef struct Sorter Sorter;
struct Sorter {
  int64_t (*sort)(Sorter *self, int64_t *a, int64_t lo, int64_t hi);
};

static int64_t Sorter_sort(Sorter *self, int64_t *a, int64_t lo, int64_t hi) {
  while (lo < hi) {
    int64_t p = a[(lo + hi) / 2], i = lo, j = hi;
    while (i <= j) {
      while (a[i] < p) i = i + 1;
      while (a[j] > p) j = j - 1;
      /* Elements equal to p are swapped too, so both indices move on and the loop ends. */
      if (i <= j) {
        int64_t t = a[i];
        a[i] = a[j];
        a[j] = t;
        i = i + 1;
        j = j - 1;
      }
    }
    /* Recursing into the shorter part and looping on the longer keeps the recursion depth
       logarithmic. */
    if (j - lo < hi - i) {
      self->sort(self, a, lo, j);
      lo = i;
    } else {
      self->sort(self, a, i, hi);
      hi = j;
    }
  }
  return 0;
}

int main(void) {
  int64_t n = (int64_t)getfloat();
  int64_t reps = (int64_t)getfloat();
  int64_t *a = new_array(n);
  Sorter *s = malloc(sizeof *s);
  s->sort = Sorter_sort;
  int64_t x = 12345, check = 0;
  for (int64_t r = 0; r < reps; r++) {
    for (int64_t i = 0; i < n; i++) {
      x = x * 1664525 + 12345;
      x = x - x / 16777216 * 16777216;
      a[i] = x / 16;
    }
    s->sort(s, a, 0, n - 1);
    for (int64_t i = 0; i < n; i++) check = check + a[i] * (i - i / 13 * 13);
  }
  putint(check);
  putch(10);
  return 0;
}
