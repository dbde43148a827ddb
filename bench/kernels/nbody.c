/* Floating-point n-body, the C twin of nbody.brm. */
#include "brem.h"

/* Moves m bodies under mutual attraction for a number of steps and prints the sum of their final
   coordinates. Each step updates the velocities from unchanged positions, and a second loop then
   moves the bodies. */
int main(void) {
  int64_t m = (int64_t)getfloat();
  int64_t steps = (int64_t)getfloat();
  double *x = new_array(m), *y = new_array(m), *z = new_array(m);
  double *vx = new_array(m), *vy = new_array(m), *vz = new_array(m), *mass = new_array(m);
  for (int64_t i = 0; i < m; i++) {
    x[i] = (double)(i - i / 5 * 5);
    /* Both divisions are on integers: i = 7 gives 2 - 1 * 2 = 0. */
    y[i] = (double)(i / 3 - i / 7 * 2);
    z[i] = 0.25 * (double)i;
    vx[i] = 0.0;
    vy[i] = 0.01 * (double)(i - i / 2 * 2);
    vz[i] = 0.0;
    mass[i] = 1.0 + 0.125 * (double)(i - i / 4 * 4);
  }
  double dt = 0.001;
  for (int64_t s = 0; s < steps; s++) {
    for (int64_t i = 0; i < m; i++)
      for (int64_t j = 0; j < m; j++)
        if (j != i) {
          double dx = x[j] - x[i], dy = y[j] - y[i], dz = z[j] - z[i];
          /* The added 0.01 keeps the divisor above zero when two bodies coincide. */
          double d2 = dx * dx + dy * dy + dz * dz + 0.01;
          double f = mass[j] * dt / (d2 * d2);
          vx[i] = vx[i] + dx * f;
          vy[i] = vy[i] + dy * f;
          vz[i] = vz[i] + dz * f;
        }
    for (int64_t i = 0; i < m; i++) {
      x[i] = x[i] + vx[i] * dt;
      y[i] = y[i] + vy[i] * dt;
      z[i] = z[i] + vz[i] * dt;
    }
  }
  double sum = 0.0;
  for (int64_t i = 0; i < m; i++) sum = sum + x[i] + y[i] + z[i];
  putfloat(sum);
  putch(10);
  return 0;
}
