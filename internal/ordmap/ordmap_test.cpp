/*
 * Exercises the insertion-ordered map through its public calls: the order of iteration, reads of
 * missing keys, and references held across later insertions.
 */
#include "ordmap/ordmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace polycart::ordmap {
namespace {

TEST(MapTest, IteratesInFirstSetOrder) {
  Map<int, std::string> m;
  m.Set(30, "c");
  m.Set(10, "a");
  m.Set(20, "b");
  m.Set(10, "z");  // an existing key keeps its place
  std::vector<int> order(m.begin(), m.end());
  EXPECT_EQ(order, (std::vector<int>{30, 10, 20}));
  EXPECT_EQ(m.Keys(), order);
  EXPECT_EQ(m.Len(), 3u);
  EXPECT_EQ(m.Get(10), "z");
}

TEST(MapTest, MissingKeysGiveZeroValues) {
  Map<int, double> d;
  Map<int, std::vector<double>> l;
  Map<int, std::shared_ptr<int>> p;
  EXPECT_EQ(d.Get(5), 0.0);
  EXPECT_TRUE(l.Get(5).empty());
  EXPECT_EQ(p.Get(5), nullptr);
  EXPECT_EQ(d.Find(5), nullptr);
  EXPECT_FALSE(d.Has(5));
  EXPECT_EQ(d.Len(), 0u);  // Get and Find do not insert
}

TEST(MapTest, RefInsertsOnceAndStaysValid) {
  Map<int, double> m;
  double& first = m.Ref(1);
  first += 2.5;
  // These 998 insertions give the storage many chances to move; a reference that did not survive
  // them would fail the pointer comparison below.
  for (int k = 2; k < 1000; k++) m.Ref(k) = k;
  m.Ref(1) += 1;  // no second insertion
  EXPECT_EQ(&first, m.Find(1));
  // Both additions reached one value: 2.5 through first, then 1 through the repeated Ref.
  EXPECT_EQ(first, 3.5);
  EXPECT_EQ(m.Len(), 999u);
  EXPECT_EQ(m.Keys().front(), 1);
  EXPECT_EQ(m.Keys().back(), 999);
}

}  // namespace
}  // namespace polycart::ordmap
