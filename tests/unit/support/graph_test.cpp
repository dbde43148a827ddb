// Directed graphs.
#include "support/graph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Flattens a list so that EXPECT_EQ compares order and duplicates at once; a null list gives an
// empty vector.
std::vector<G_node> nodes(G_nodeList l) {
  std::vector<G_node> v;
  for (; l; l = l->tail) v.push_back(l->head);
  return v;
}
}  // namespace

TEST(Graph, NodesAreKeyedInCreationOrder) {
  G_graph g = G_Graph();
  EXPECT_EQ(G_nodes(g), nullptr);
  int info;
  // Declarators are evaluated left to right, so a, b and c get keys 0, 1 and 2.
  G_node a = G_Node(g, &info), b = G_Node(g, nullptr), c = G_Node(g, nullptr);
  EXPECT_EQ(a->mykey, 0);
  EXPECT_EQ(c->mykey, 2);
  EXPECT_EQ(g->nodecount, 3);
  EXPECT_EQ(nodes(G_nodes(g)), (std::vector<G_node>{a, b, c}));
  EXPECT_EQ(G_nodeInfo(a), &info);
  EXPECT_EQ(a->mygraph, g);
}

TEST(Graph, EdgesAndDegrees) {
  G_graph g = G_Graph();
  G_node a = G_Node(g, nullptr), b = G_Node(g, nullptr), c = G_Node(g, nullptr);
  G_addEdge(a, b);
  // The repeated edge adds nothing: b is listed once below and the degree of a is 2, not 3.
  G_addEdge(a, b);
  G_addEdge(a, c);
  EXPECT_EQ(nodes(G_succ(a)), (std::vector<G_node>{c, b}));
  EXPECT_EQ(nodes(G_pred(b)), (std::vector<G_node>{a}));
  EXPECT_TRUE(G_goesTo(a, b));
  EXPECT_FALSE(G_goesTo(b, a));
  EXPECT_EQ(G_degree(a), 2);

  // A self edge enters c in both of its own lists, so its degree is 3: one successor, c, and two
  // predecessors, c and a.
  G_addEdge(c, c);
  EXPECT_EQ(nodes(G_succ(c)), (std::vector<G_node>{c}));
  EXPECT_EQ(nodes(G_pred(c)), (std::vector<G_node>{c, a}));
  EXPECT_EQ(G_degree(c), 3);
  EXPECT_TRUE(G_inNodeList(c, G_nodes(g)));
  EXPECT_FALSE(G_inNodeList(c, G_succ(a)->tail));
}

TEST(Graph, AdjCopiesSuccessorsAndSharesPredecessors) {
  G_graph g = G_Graph();
  G_node a = G_Node(g, nullptr), b = G_Node(g, nullptr), c = G_Node(g, nullptr);
  EXPECT_EQ(G_adj(a), nullptr);
  G_addEdge(a, b);
  G_addEdge(c, b);
  EXPECT_EQ(G_adj(b), G_pred(b));  // only predecessors: the list itself
  G_addEdge(b, a);
  // The successor a comes ahead of the predecessors c and a, so a node joined both ways appears
  // twice.
  G_nodeList adj = G_adj(b);
  EXPECT_EQ(nodes(adj), (std::vector<G_node>{a, c, a}));
  EXPECT_NE(adj, G_succ(b));
  EXPECT_EQ(adj->tail, G_pred(b));
}

TEST(Graph, RemoveEdge) {
  G_graph g = G_Graph();
  G_node a = G_Node(g, nullptr), b = G_Node(g, nullptr), c = G_Node(g, nullptr), d = G_Node(g, nullptr);
  G_addEdge(a, b);
  G_addEdge(a, c);
  G_addEdge(a, d);
  // Kept to show that removal makes a new cell for d and reuses the cell of b, leaving this list
  // whole.
  G_nodeList before = G_succ(a);  // d c b
  G_rmEdge(a, c);
  EXPECT_EQ(nodes(G_succ(a)), (std::vector<G_node>{d, b}));
  EXPECT_EQ(G_pred(c), nullptr);
  EXPECT_EQ(nodes(before), (std::vector<G_node>{d, c, b}));  // old cells undisturbed
  EXPECT_EQ(G_succ(a)->tail, before->tail->tail);          // cells after are shared

  G_rmEdge(a, c);  // absent: nothing happens
  G_rmEdge(b, a);
  EXPECT_EQ(nodes(G_succ(a)), (std::vector<G_node>{d, b}));
  EXPECT_EQ(nodes(G_pred(a)), std::vector<G_node>{});
}

namespace {
// The label callback is handed only the node's info, so its stream is passed here and must be set
// before G_show calls it.
FILE *showOut;
void showLabel(void *info) { fputs(static_cast<const char *>(info), showOut); }

// Reads from the start, since writing left the position at the end, and closes f, which can't be
// used afterwards.
std::string readAll(FILE *f) {
  std::string s;
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
  fclose(f);
  return s;
}
}  // namespace

TEST(Graph, Show) {
  G_graph g = G_Graph();
  char c4[] = "C4", c9[] = "C9";
  G_node n0 = G_Node(g, nullptr), n1 = G_Node(g, c9), n2 = G_Node(g, c4);
  std::vector<G_node> more;
  for (int i = 0; i < 3; i++) more.push_back(G_Node(g, nullptr));  // keys 3, 4, 5
  // Keys 5 then 3 are added, and the newest successor comes first, hence "3 5" below. Nodes with
  // null info get no line, even n0, which has an edge.
  G_addEdge(n2, more[2]);
  G_addEdge(n2, more[0]);
  G_addEdge(n0, n1);
  (void)n1;

  showOut = tmpfile();
  ASSERT_NE(showOut, nullptr);
  G_show(showOut, G_nodes(g), showLabel);
  G_show(showOut, nullptr, showLabel);
  EXPECT_EQ(readAll(showOut), "C9 (1): \nC4 (2): 3 5 \n");

  FILE *plain = tmpfile();
  G_show(plain, G_nodes(g), nullptr);
  EXPECT_EQ(readAll(plain), " (1): \n (2): 3 5 \n");
}

TEST(Graph, NodeTables) {
  G_graph g = G_Graph();
  G_node a = G_Node(g, nullptr), b = G_Node(g, nullptr);
  G_table t = G_empty();
  int v;
  G_enter(t, a, &v);
  EXPECT_EQ(G_look(t, a), &v);
  EXPECT_EQ(G_look(t, b), nullptr);
}
