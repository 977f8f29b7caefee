// The single-instance base: one object per class, its Init hook run once before anyone sees it, a failed
// creation leaving nothing behind, and Depose making the next access create anew.
#include <gtest/gtest.h>

#include <stdexcept>

#include "src/app/singleton.hpp"

namespace {

// Exercises the single-instance base through two small classes. Counted numbers its Init runs in a
// static counter that outlives the object, copies the number into the object, and can be told to
// fail one run; Other only shows that instances are kept per class. The fixture disposes of
// Counted around each test and zeroes the counter, so the expected numbers start at 1.
class Counted : public Util::Singleton<Counted> {
 public:
  static inline int inits = 0;
  static inline bool fail_next_init = false;
  int seen_init = 0;

 protected:
  void Init() override {
    ++inits;
    if (fail_next_init) {
      // Cleared before the throw, so only one creation fails and the next succeeds.
      fail_next_init = false;
      throw std::runtime_error("init failed");
    }
    seen_init = inits;
  }

 private:
  friend class Util::Singleton<Counted>;
  Counted() = default;
};

class Other : public Util::Singleton<Other> {
 private:
  friend class Util::Singleton<Other>;
  Other() = default;
};

class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Counted::Depose();
    Counted::inits = 0;
  }
  void TearDown() override { Counted::Depose(); }
};

TEST_F(SingletonTest, TwoReadsGiveOneObjectInitialisedOnceBeforeTheFirstRead) {
  Counted& first = Counted::Instance();
  EXPECT_EQ(first.seen_init, 1);
  Counted& second = Counted::Instance();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(Counted::inits, 1);
}

TEST_F(SingletonTest, AfterDeposeTheNextReadCreatesAndInitialisesANewObject) {
  // The mark tells old from new: a fresh object reads 2, whereas its address could be the freed
  // one again.
  Counted::Instance().seen_init = 42;
  Counted::Depose();
  Counted& fresh = Counted::Instance();
  EXPECT_EQ(Counted::inits, 2);
  EXPECT_EQ(fresh.seen_init, 2);
  EXPECT_EQ(&fresh, &Counted::Instance());
}

TEST_F(SingletonTest, AFailingInitLeavesNoInstanceAndTheNextReadTriesAgain) {
  Counted::fail_next_init = true;
  EXPECT_THROW(Counted::Instance(), std::runtime_error);
  Counted& made = Counted::Instance();
  // The failed attempt had already counted itself.
  EXPECT_EQ(Counted::inits, 2);
  EXPECT_EQ(made.seen_init, 2);
}

TEST_F(SingletonTest, EachClassHasItsOwnInstance) {
  Counted::Instance();
  Other& other = Other::Instance();
  Counted::Depose();
  EXPECT_EQ(&other, &Other::Instance());
  Other::Depose();
}

}  // namespace
