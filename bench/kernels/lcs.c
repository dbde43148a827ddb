/* Longest common subsequence, the C twin of lcs.brm. */
#include "brem.h"

/* Prints the length of the longest common subsequence of two generated sequences with values from
   0 to 3, keeping two table rows. */
int main(void) {
  int64_t n = (int64_t)getfloat();
  int64_t *a = new_array(n + 1), *b = new_array(n + 1);
  int64_t *prev = new_array(n + 1), *cur = new_array(n + 1), *t;
  int64_t x = 7;
  for (int64_t i = 0; i <= n; i++) {
    x = x * 1664525 + 12345;
    /* The remainder modulo 2^24 keeps the next product within 64 bits. */
    x = x - x / 16777216 * 16777216;
    a[i] = x / 4194304;
    x = x * 1664525 + 12345;
    x = x - x / 16777216 * 16777216;
    b[i] = x / 4194304;
    prev[i] = 0;
    cur[i] = 0;
  }
  for (int64_t i = 1; i <= n; i++) {
    for (int64_t j = 1; j <= n; j++) {
      if (a[i] == b[j]) cur[j] = prev[j - 1] + 1;
      else if (prev[j] >= cur[j - 1]) cur[j] = prev[j];
      else cur[j] = cur[j - 1];
    }
    t = prev;
    prev = cur;
    cur = t;
  }
  /* The last swap left the finished row in prev. */
  putint(prev[n]);
  putch(10);
  return 0;
}
