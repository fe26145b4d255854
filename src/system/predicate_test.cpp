/*
 * Tests for the predicate combinators and the model predicates. A counting fixed-answer predicate
 * checks four things: the and/or combinators ask the second predicate only when the first does not
 * decide; combinators hold copies that outlive the objects they were built from and survive
 * assignment; the constant predicates answer and copy as expected; and the not-deleted predicates
 * answer and copy as expected. The counter is shared through a pointer, so each test owns the int
 * it counts into and keeps it alive while any copy runs.
 */
#include "system/predicate.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

using namespace KxSystem;

// Answers a fixed value and counts how often it was asked (the counter is
// shared by copies, so asks through stored copies are seen).
class Fixed : public KxUnaryPredicate<int> {
 public:
  // The counter is held by pointer, not by value, so copies made inside a combinator still bump
  // the caller's int.
  Fixed(bool answer, int* asked) : answer_(answer), asked_(asked) {}
  bool operator()(const int&) const override {
    ++*asked_;
    return answer_;
  }
  // The copy keeps both the answer and the counter pointer, which is what lets the copy test read
  // counts from stored copies.
  Fixed* CreateCopy() const override { return new Fixed(*this); }

 private:
  bool answer_;
  int* asked_;
};

TEST(Combinators, AndOrShortCircuitOnTheFirstAnswer) {
  struct Case {
    bool a, b;
    bool and_result;
    int and_asks_b;
    bool or_result;
    int or_asks_b;
  };
  // Each row holds the answers of a and b, what and gives and how often it asks b, then the same
  // for or. For row {true, false}, and must ask b once and answer false, while or is decided by a
  // and asks b 0 times.
  const Case cases[] = {
      {false, false, false, 0, false, 1},
      {false, true, false, 0, true, 1},
      {true, false, false, 1, true, 0},
      {true, true, true, 1, true, 0},
  };
  for (const Case& c : cases) {
    int asked_a = 0, asked_b = 0;
    Fixed a(c.a, &asked_a), b(c.b, &asked_b);
    EXPECT_EQ(KxAnd<int>(a, b)(0), c.and_result) << c.a << c.b;
    EXPECT_EQ(asked_b, c.and_asks_b) << c.a << c.b;
    // Reset so the or count is read apart from the and count; asked_a is not reset, since each of
    // the two calls asks a once, giving the 2 checked below.
    asked_b = 0;
    EXPECT_EQ(KxOr<int>(a, b)(0), c.or_result) << c.a << c.b;
    EXPECT_EQ(asked_b, c.or_asks_b) << c.a << c.b;
    EXPECT_EQ(asked_a, 2) << "the first is always asked";
    EXPECT_EQ(KxNot<int>(a)(0), !c.a);
  }
}

TEST(Combinators, StoreCopiesAndCopyDeeply) {
  int asked = 0;
  auto t = std::make_unique<Fixed>(true, &asked);
  auto f = std::make_unique<Fixed>(false, &asked);
  // Built from the heap objects, which are destroyed before any call; the later calls can only
  // succeed if each combinator keeps its own copies.
  KxAnd<int> both(*t, *f);
  KxOr<int> either(*t, *f);
  KxNot<int> neither(either);
  t.reset();  // the combinators hold their own copies
  f.reset();
  std::unique_ptr<KxUnaryPredicate<int>> copies[] = {
      std::unique_ptr<KxUnaryPredicate<int>>(both.CreateCopy()),
      std::unique_ptr<KxUnaryPredicate<int>>(either.CreateCopy()),
      std::unique_ptr<KxUnaryPredicate<int>>(neither.CreateCopy()),
  };
  EXPECT_FALSE(both(1));
  EXPECT_TRUE(either(1));
  EXPECT_FALSE(neither(1));
  EXPECT_FALSE((*copies[0])(1));
  EXPECT_TRUE((*copies[1])(1));
  EXPECT_FALSE((*copies[2])(1));

  // Starts from a different pair, so the assignment must replace both inner predicates; afterwards
  // the answer is the false of both, not true.
  KxAnd<int> assigned{KxIsTrue<int>(), KxIsTrue<int>()};
  assigned = both;  // deep: `both` may go first
  EXPECT_FALSE(assigned(1));
}

TEST(Combinators, ConstantPredicates) {
  EXPECT_TRUE(KxIsTrue<int>()(0));
  EXPECT_FALSE(KxIsFalse<int>()(0));
  KxUnaryTrue<int> always;
  EXPECT_TRUE(always(0));
  std::unique_ptr<KxUnaryPredicate<int>> copy(always.CreateCopy());
  EXPECT_TRUE((*copy)(0));
  EXPECT_EQ(dynamic_cast<KxUnaryTrue<int>*>(copy.get()), nullptr) << "its copy is a plain KxIsTrue";
  std::unique_ptr<KxUnaryPredicate<int>> no(KxIsFalse<int>().CreateCopy());
  EXPECT_FALSE((*no)(0));
}

struct Thing {
  bool deleted;
  bool IsDeleted() const { return deleted; }
};
struct Special : Thing {};

TEST(ModelPredicates, NotDeletedAndCast) {
  const Thing live{false}, gone{true};
  // Three not-deleted variants held through the base pointer; each must answer by IsDeleted and
  // copy to its own dynamic type, which typeid checks.
  const KxUnaryPredicate<Thing>* preds[] = {new KxChem::NotDeleted<Thing>(), new KxChem::KxNotDeleted<Thing>(),
                                            new KxChem::NotDeletedConf<float, 3, Thing>()};
  for (const auto* p : preds) {
    EXPECT_TRUE((*p)(live));
    EXPECT_FALSE((*p)(gone));
    std::unique_ptr<KxUnaryPredicate<Thing>> copy(p->CreateCopy());
    EXPECT_EQ(typeid(*copy), typeid(*p));
    delete p;
  }

  // Cast is checked only on a base pointer that really points to a Special, where it must give
  // back the same address.
  Special s{};
  Thing* base = &s;
  KxChem::Cast<Thing*, Special*> cast;
  EXPECT_EQ(cast(base), &s);
}

}  // namespace
