/* Reads arrays whose counts are far beyond the input present: getarray and
 * getfarray must stop at the first number they cannot read, zero the rest of
 * the room and return at once. */
#include <stdint.h>
#include <stdio.h>

int64_t getarray(int64_t *a);
int64_t getfarray(double *a);
int64_t getch(void);
void putarray(int64_t n, int64_t *a);
void putfarray(int64_t n, double *a);

int main(void) {
  /* Arrays in the run-time layout, filled with 9s that must be overwritten. */
  int64_t ints[1 + 4] = {4, 9, 9, 9, 9};
  union {
    int64_t count;
    double value;
  } floats[1 + 3] = {{3}, {.value = 9}, {.value = 9}, {.value = 9}};

  printf("got %lld\n", (long long)getarray(ints + 1)); /* stops before the x */
  putarray(4, ints + 1);
  printf("ch %lld\n", (long long)getch());             /* the x is still there */
  printf("got %lld\n", (long long)getfarray(&floats[1].value)); /* stops at the end */
  putfarray(3, &floats[1].value);
  printf("got %lld\n", (long long)getarray(ints + 1)); /* at the end: count 0 */
  return 0;
}
