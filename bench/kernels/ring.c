/* Virtual calls over a ring of objects, the C twin of ring.brm: every
 * object carries its method slots, as a brem object does. */
#include "brem.h"

typedef struct Shape Shape;
struct Shape {
  double (*area)(Shape *self);
  int64_t (*scale)(Shape *self, double f);
  Shape *next;
  double factor;
  double radius; /* Circle */
  double w, h;   /* Rect, Square */
};

static double Shape_area(Shape *self) { (void)self; return 0.0; }
static int64_t Shape_scale(Shape *self, double f) {
  double g = self->factor * f;
  self->factor = g;
  return 0;
}
static double Circle_area(Shape *self) {
  double r = self->radius * self->factor;
  return 3.14159 * r * r;
}
static double Rect_area(Shape *self) {
  double w = self->w, h = self->h;
  return w * h * self->factor;
}
static double Square_area(Shape *self) {
  double side = self->w * self->factor;
  return side * side;
}

/* A new shape with the given area method and the fields' first values. */
static Shape *new_shape(double (*area)(Shape *)) {
  Shape *s = malloc(sizeof *s);
  s->area = area;
  s->scale = Shape_scale;
  s->next = 0;
  s->factor = 1.0;
  return s;
}

int main(void) {
  int64_t m = (int64_t)getfloat();
  int64_t steps = (int64_t)getfloat();
  Shape *first = 0, *last = 0, *s;
  for (int64_t i = 0; i < m; i++) {
    if (i - i / 3 * 3 == 0) {
      s = new_shape(Circle_area);
      s->radius = 1.0 + (double)(i / 7);
    } else if (i - i / 3 * 3 == 1) {
      s = new_shape(Rect_area);
      s->w = 2.0 + (double)(i / 5);
      s->h = 0.5 + (double)(i / 11);
    } else {
      s = new_shape(Square_area);
      s->w = 1.5 + (double)(i / 13);
      s->h = s->w;
    }
    if (i == 0) first = s; else last->next = s;
    last = s;
  }
  last->next = first;
  double total = 0.0;
  s = first;
  for (int64_t i = 0; i < steps; i++) {
    total = total + s->area(s);
    s->scale(s, 1.0);
    s = s->next;
  }
  putfloat(total);
  putch(10);
  return 0;
}
