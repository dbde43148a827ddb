/* Matrix product, the C twin of matmul.brm. */
#include "brem.h"

/* Multiplies two generated n by n matrices and prints a weighted sum of the product's elements. */
int main(void) {
  int64_t n = (int64_t)getfloat();
  int64_t *a = new_array(n * n), *b = new_array(n * n), *c = new_array(n * n);
  for (int64_t i = 0; i < n * n; i++) {
    a[i] = i - i / 7 * 7;
    b[i] = i - i / 5 * 5 - 2;
    c[i] = 0;
  }
  /* The i, k, j order lets the inner loop step through consecutive elements of b and c. */
  for (int64_t i = 0; i < n; i++)
    for (int64_t k = 0; k < n; k++) {
      int64_t aik = a[i * n + k];
      for (int64_t j = 0; j < n; j++) c[i * n + j] = c[i * n + j] + aik * b[k * n + j];
    }
  int64_t s = 0;
  for (int64_t i = 0; i < n * n; i++) s = s + c[i] * (i - i / 3 * 3 + 1);
  putint(s);
  putch(10);
  return 0;
}
