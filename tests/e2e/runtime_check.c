/* Drives every routine of the run-time library over a fixed input; the test
 * compares standard output and the timer line on standard error. */
#include <stdint.h>
#include <stdio.h>

int64_t getint(void);
double getfloat(void);
int64_t getch(void);
int64_t getarray(int64_t *a);
int64_t getfarray(double *a);
void putint(int64_t x);
void putfloat(double x);
void putch(int64_t c);
void putarray(int64_t n, int64_t *a);
void putfarray(int64_t n, double *a);
void starttime(void);
void stoptime(void);

/* Prints a label, an integer and a line break. */
static void showInt(const char *label, int64_t x) {
  printf("%s ", label);
  putint(x);
  putch('\n');
}

/* Prints a label, a float and a line break. */
static void showFloat(const char *label, double x) {
  printf("%s ", label);
  putfloat(x);
  putch('\n');
}

int main(void) {
  /* Arrays in the run-time layout: the count sits in the slot before. */
  int64_t small[1 + 2] = {2};
  int64_t big[1 + 8] = {8};
  union {
    int64_t count;
    double value;
  } floats[1 + 4] = {{4}, {.value = 0}, {.value = 0}, {.value = 0}, {.value = 0}};

  showInt("int", getint());            /* "  42" */
  showInt("int", getint());            /* "-17" */
  showInt("int", getint());            /* "+8" */
  showInt("none", getint());           /* "x": nothing read */
  showInt("ch", getch());              /* the x is still there */
  showInt("big", getint());            /* saturates */
  showInt("small", getint());          /* saturates low */
  showFloat("float", getfloat());      /* 3.5 */
  showFloat("float", getfloat());      /* -0.25 */
  showFloat("float", getfloat());      /* .5 */
  showFloat("float", getfloat());      /* 1e3 */
  showFloat("float", getfloat());      /* 2.5 of "2.5e" */
  showInt("ch", getch());              /* the e */
  showFloat("float", getfloat());      /* 7 */
  showFloat("none", getfloat());       /* "-y": nothing read */
  showInt("ch", getch());              /* the - is still there */
  showInt("ch", getch());              /* y */

  showInt("got", getarray(small + 1)); /* 3 values, room for 2 */
  putarray(5, small + 1);              /* clamped to 2 */
  showInt("got", getarray(big + 1));   /* 5 values */
  putarray(3, big + 1);
  putarray(-1, big + 1);
  putarray(5, big + 1);
  showInt("got", getfarray(&floats[1].value));
  putfarray(2, &floats[1].value);
  putfarray(9, &floats[1].value);            /* clamped to 4: the last two untouched */
  showInt("got", getarray(NULL));      /* an absent array keeps nothing */
  putarray(3, NULL);

  showInt("ch", getch());              /* line feed after the last number */
  showInt("ch", getch());
  showInt("ch", getch());
  showInt("eof", getch());
  showInt("eof", getch());
  showInt("eof-int", getint());
  showFloat("eof-float", getfloat());

  putint(INT64_MIN);
  putch(' ');
  putfloat(-0.5);
  putch(' ');
  putfloat(1.0 / 3.0);
  putch(' ');
  putch(65 + 256);                     /* only the low byte is written */
  putch('\n');

  starttime();
  stoptime();
  return 0;
}
