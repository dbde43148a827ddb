/* Sieve of Eratosthenes, the C twin of sieve.brm. */
#include "brem.h"

/* Sieves the numbers up to n once per repetition, then prints the count and sum of the primes. */
int main(void) {
  int64_t n = (int64_t)getfloat();
  int64_t reps = (int64_t)getfloat();
  int64_t *flags = new_array(n + 1);
  for (int64_t r = 0; r < reps; r++) {
    for (int64_t i = 0; i <= n; i++) flags[i] = 1;
    /* Multiples below i * i have a smaller prime factor and are already cleared. */
    for (int64_t i = 2; i * i <= n; i++)
      if (flags[i] == 1)
        for (int64_t j = i * i; j <= n; j = j + i) flags[j] = 0;
  }
  int64_t count = 0, sum = 0;
  for (int64_t i = 2; i <= n; i++)
    if (flags[i] == 1) {
      count = count + 1;
      sum = sum + i;
    }
  putint(count);
  putch(32);
  putint(sum);
  putch(10);
  return 0;
}
