/* A tree walk, the C twin of trees.brm: nodes and the maker are objects
 * with method slots. */
#include "brem.h"

/* Builds a binary tree for each repetition, walks it through the nodes' function pointers and
   prints the sum of the results. */
typedef struct Node Node;
struct Node {
  int64_t (*walk)(Node *self);
  Node *left, *right;
  int64_t depth, value;
};

typedef struct Maker Maker;
struct Maker {
  Node *(*make)(Maker *self, int64_t depth, int64_t seed);
};

/* Leaves have null children, so the depth test must come first. The halving applies to the right
   result alone. */
static int64_t Node_walk(Node *self) {
  if (self->depth == 0) return self->value;
  return self->value + self->left->walk(self->left) - self->right->walk(self->right) / 2;
}

/* Depth 1 and seed 0 give a root of 1 over leaves 1 and 2, which walk to 1 + 1 - 2 / 2 = 1. */
static Node *Maker_make(Maker *self, int64_t depth, int64_t seed) {
  Node *n = malloc(sizeof *n);
  n->walk = Node_walk;
  n->left = n->right = 0;
  n->depth = depth;
  n->value = seed + depth;
  if (depth > 0) {
    n->left = self->make(self, depth - 1, seed * 3 + 1);
    n->right = self->make(self, depth - 1, seed * 3 + 2);
  }
  return n;
}

int main(void) {
  int64_t depth = (int64_t)getfloat();
  int64_t reps = (int64_t)getfloat();
  Maker *mk = malloc(sizeof *mk);
  mk->make = Maker_make;
  int64_t total = 0;
  for (int64_t r = 0; r < reps; r++) {
    Node *t = mk->make(mk, depth, r);
    total = total + t->walk(t);
  }
  putint(total);
  putch(10);
  return 0;
}
