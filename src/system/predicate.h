#pragma once
// Polymorphic function and predicate objects.
//
// A predicate is handed around by reference and copied by whoever keeps it:
// an iterator or a combinator stores `pred.CreateCopy()` and deletes that copy
// itself, so the caller keeps and frees its own object. Every call operator is
// const: evaluating a predicate never changes it.
//
//   KxAnd<KxAtomBase> live(NotDeleted<KxAtomBase>(), callerPred);
//   KxIterBase<KxAtomBase>* it = new KxPredVectorPtrIter<KxUnaryPredicate<KxAtomBase>>(atoms, live);
#include <utility>

namespace KxSystem {

// Function from one item to a value. A = the item type (the call takes
// `const A&`), R = the result.
template <class A, class R>
class KxUnaryFunction {
 public:
  using argument_type = A;
  using result_type = R;

  virtual ~KxUnaryFunction() = default;
  virtual R operator()(const A& arg) const = 0;
  // A new object of the same class and state; the caller owns it.
  virtual KxUnaryFunction* CreateCopy() const = 0;

 protected:
  KxUnaryFunction() = default;
  KxUnaryFunction(const KxUnaryFunction&) = default;
  KxUnaryFunction& operator=(const KxUnaryFunction&) = default;
};

// The base of every atom, bond, conformer, group and generic-data predicate.
template <class T>
using KxUnaryPredicate = KxUnaryFunction<T, bool>;

template <class A, class B, class R>
class KxBinaryFunction {
 public:
  using first_argument_type = A;
  using second_argument_type = B;
  using result_type = R;

  virtual ~KxBinaryFunction() = default;
  virtual R operator()(const A& a, const B& b) const = 0;
  // A new object of the same class and state; the caller owns it.
  virtual KxBinaryFunction* CreateCopy() const = 0;

 protected:
  KxBinaryFunction() = default;
  KxBinaryFunction(const KxBinaryFunction&) = default;
  KxBinaryFunction& operator=(const KxBinaryFunction&) = default;
};

template <class A, class B>
using KxBinaryPredicate = KxBinaryFunction<A, B, bool>;

namespace predicate_internal {

template <class T>
KxUnaryPredicate<T>* CopyOrNull(const KxUnaryPredicate<T>* p) {
  return p ? p->CreateCopy() : nullptr;
}

// Owns two predicate copies; the shared part of KxAnd and KxOr.
template <class T>
class KxPredicatePair : public KxUnaryPredicate<T> {
 public:
  ~KxPredicatePair() override {
    delete first_;
    delete second_;
  }

 protected:
  KxPredicatePair(const KxUnaryPredicate<T>& a, const KxUnaryPredicate<T>& b)
      : first_(a.CreateCopy()), second_(b.CreateCopy()) {}
  KxPredicatePair(const KxPredicatePair& o)
      : KxUnaryPredicate<T>(), first_(CopyOrNull(o.first_)), second_(CopyOrNull(o.second_)) {}
  KxPredicatePair& operator=(const KxPredicatePair& o) {
    if (this != &o) {
      KxUnaryPredicate<T>* a = CopyOrNull(o.first_);
      KxUnaryPredicate<T>* b = CopyOrNull(o.second_);
      delete first_;
      delete second_;
      first_ = a;
      second_ = b;
    }
    return *this;
  }

  KxUnaryPredicate<T>* first_;
  KxUnaryPredicate<T>* second_;
};

}  // namespace predicate_internal

// True when both are; `second` is not asked when `first` says false.
template <class T>
class KxAnd : public predicate_internal::KxPredicatePair<T> {
 public:
  KxAnd(const KxUnaryPredicate<T>& first, const KxUnaryPredicate<T>& second)
      : predicate_internal::KxPredicatePair<T>(first, second) {}
  KxAnd(const KxAnd&) = default;
  KxAnd& operator=(const KxAnd&) = default;

  bool operator()(const T& x) const override { return (*this->first_)(x) && (*this->second_)(x); }
  KxAnd* CreateCopy() const override { return new KxAnd(*this); }
};

// True when either is; `second` is not asked when `first` says true.
template <class T>
class KxOr : public predicate_internal::KxPredicatePair<T> {
 public:
  KxOr(const KxUnaryPredicate<T>& first, const KxUnaryPredicate<T>& second)
      : predicate_internal::KxPredicatePair<T>(first, second) {}
  KxOr(const KxOr&) = default;
  KxOr& operator=(const KxOr&) = default;

  bool operator()(const T& x) const override { return (*this->first_)(x) || (*this->second_)(x); }
  KxOr* CreateCopy() const override { return new KxOr(*this); }
};

template <class T>
class KxNot : public KxUnaryPredicate<T> {
 public:
  explicit KxNot(const KxUnaryPredicate<T>& p) : pred_(p.CreateCopy()) {}
  KxNot(const KxNot& o) : KxUnaryPredicate<T>(), pred_(predicate_internal::CopyOrNull(o.pred_)) {}
  KxNot& operator=(const KxNot& o) {
    if (this != &o) {
      KxUnaryPredicate<T>* p = predicate_internal::CopyOrNull(o.pred_);
      delete pred_;
      pred_ = p;
    }
    return *this;
  }
  ~KxNot() override { delete pred_; }

  bool operator()(const T& x) const override { return !(*pred_)(x); }
  KxNot* CreateCopy() const override { return new KxNot(*this); }

 private:
  KxUnaryPredicate<T>* pred_;
};

template <class T>
class KxIsTrue : public KxUnaryPredicate<T> {
 public:
  KxIsTrue() = default;
  bool operator()(const T&) const override { return true; }
  KxUnaryPredicate<T>* CreateCopy() const override { return new KxIsTrue(); }
};

template <class T>
class KxIsFalse : public KxUnaryPredicate<T> {
 public:
  KxIsFalse() = default;
  bool operator()(const T&) const override { return false; }
  KxUnaryPredicate<T>* CreateCopy() const override { return new KxIsFalse(); }
};

// Keeps KxIsTrue's operations, so its copy is a plain KxIsTrue.
template <class T>
class KxUnaryTrue : public KxIsTrue<T> {
 public:
  KxUnaryTrue() = default;
};

}  // namespace KxSystem

// Predicates and conversions that the molecule model's own iterators apply.
// They are templates over the element class, so this layer needs no molecule
// header: `NotDeleted<KxAtomBase>` works on any class with `IsDeleted()`.
namespace KxChem {

class KxConfBase;

// True when the item's IsDeleted() says false.
template <class T>
class NotDeleted : public KxSystem::KxUnaryPredicate<T> {
 public:
  NotDeleted() = default;
  bool operator()(const T& x) const override { return !x.IsDeleted(); }
  NotDeleted* CreateCopy() const override { return new NotDeleted(); }
};

// The same test as NotDeleted, a separate class for the group code.
template <class T>
class KxNotDeleted : public KxSystem::KxUnaryPredicate<T> {
 public:
  KxNotDeleted() = default;
  bool operator()(const T& x) const override { return !x.IsDeleted(); }
  KxNotDeleted* CreateCopy() const override { return new KxNotDeleted(); }
};

// Live-conformer test, one class per coordinate type P (float, double, long
// double, KxHalfFloat). Conf is the conformer base; written as a parameter
// only so that this header does not need the conformer class.
template <class P, unsigned Dim, class Conf = KxConfBase>
class NotDeletedConf : public KxSystem::KxUnaryPredicate<Conf> {
 public:
  NotDeletedConf() = default;
  bool operator()(const Conf& c) const override { return !c.IsDeleted(); }
  NotDeletedConf* CreateCopy() const override { return new NotDeletedConf(); }
};

// Presents an item pointer as a derived class without any check, e.g.
// Cast<KxAtomBase*, KxQAtomBase*> for query atoms.
template <class From, class To>
class Cast : public KxSystem::KxUnaryFunction<From, To> {
 public:
  Cast() = default;
  To operator()(const From& p) const override { return static_cast<To>(p); }
  Cast* CreateCopy() const override { return new Cast(); }
};

}  // namespace KxChem
