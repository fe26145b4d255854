#pragma once
// Polymorphic iterators: every sequence of the toolkit's objects is handed
// out as a new KxIterBase<T>* standing on its first element, which the caller
// deletes:
//
//   KxIterBase<KxAtomBase>* it = mol.GetAtoms();
//   for (; it->IsValid(); it->Next()) Use(it->Current());
//   delete it;
//
// This header holds the base, the empty iterator, concatenation, the
// read-only view and KxCountItems; the container walks are in
// iterator_kinds.h. Iterators are used by one thread at a time.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "system/object_cache.h"

namespace KxSystem {

template <class T>
class KxConcatIter;

// Movements return the iterator itself so that calls chain. Counted moves:
// Advance(n) is Forward(n) for n >= 0 and Backward(-n) otherwise; Retreat(n)
// is Backward(n) for n >= 0 and Forward(-n) otherwise. Current, CurrentPtr
// and Target are only meaningful while IsValid() is true; no kind but the
// empty iterator checks.
template <class T>
class KxIterBase {
 public:
  virtual ~KxIterBase() = default;
  // An independent iterator of the same kind standing on the same element
  // (KxVectorOwnedPtrIter excepted); the caller owns it.
  virtual KxIterBase* CreateCopy() const = 0;
  // An iterator that walks this one and then `other`; takes ownership of both.
  // The result is a new KxConcatIter, or this object when it is one.
  virtual KxIterBase* Concat(KxIterBase* other);
  virtual KxIterBase& Next() = 0;
  virtual KxIterBase& Prev() = 0;
  virtual KxIterBase& Advance(int32_t n) = 0;
  virtual KxIterBase& Forward(uint32_t n) = 0;
  virtual KxIterBase& Retreat(int32_t n) = 0;
  virtual KxIterBase& Backward(uint32_t n) = 0;
  virtual KxIterBase& SeekFirst() = 0;
  virtual KxIterBase& SeekLast() = 0;
  virtual T& Current() = 0;
  virtual T* CurrentPtr() = 0;
  virtual bool IsValid() const { return false; }
  virtual T* Target() { return CurrentPtr(); }

 protected:
  KxIterBase() = default;
  KxIterBase(const KxIterBase&) = default;
  KxIterBase& operator=(const KxIterBase&) = delete;
};

// Iterators over bool values have no pointer access: no CurrentPtr, no Target.
template <>
class KxIterBase<const bool> {
 public:
  virtual ~KxIterBase() = default;
  virtual KxIterBase* CreateCopy() const = 0;
  virtual KxIterBase* Concat(KxIterBase* other);
  virtual KxIterBase& Next() = 0;
  virtual KxIterBase& Prev() = 0;
  virtual KxIterBase& Advance(int32_t n) = 0;
  virtual KxIterBase& Forward(uint32_t n) = 0;
  virtual KxIterBase& Retreat(int32_t n) = 0;
  virtual KxIterBase& Backward(uint32_t n) = 0;
  virtual KxIterBase& SeekFirst() = 0;
  virtual KxIterBase& SeekLast() = 0;
  virtual const bool& Current() = 0;
  virtual bool IsValid() const { return false; }

 protected:
  KxIterBase() = default;
  KxIterBase(const KxIterBase&) = default;
  KxIterBase& operator=(const KxIterBase&) = delete;
};

namespace iterator_internal {

// Reports "Dereferencing empty iterator" at error level (fatal under the
// handler's fixed settings).
[[gnu::cold]] void ReportEmptyDereference();

// Movements shared by the kinds whose counted moves repeat single steps.
// Derived classes implement Next, Prev and the rest; `Base` is the iterator
// base they derive from.
template <class Base>
class StepMoves : public Base {
 public:
  Base& Advance(int32_t n) override {
    return n >= 0 ? this->Forward(static_cast<uint32_t>(n)) : this->Backward(0u - static_cast<uint32_t>(n));
  }
  Base& Forward(uint32_t n) override {
    for (uint32_t i = 0; i < n; ++i) this->Next();
    return *this;
  }
  Base& Retreat(int32_t n) override {
    return n >= 0 ? this->Backward(static_cast<uint32_t>(n)) : this->Forward(0u - static_cast<uint32_t>(n));
  }
  Base& Backward(uint32_t n) override {
    for (uint32_t i = 0; i < n; ++i) this->Prev();
    return *this;
  }

 protected:
  StepMoves() = default;
  StepMoves(const StepMoves&) = default;
};

}  // namespace iterator_internal

// Never valid; every movement does nothing. Dereferencing it is a program
// error: "Dereferencing empty iterator" at error level, which ends the
// process; should the handler return (the thread's threshold above the error
// level), CurrentPtr gives null.
template <class T>
class KxEmptyIter : public KxIterBase<T>, public KxCachedObject<8> {
 public:
  KxEmptyIter() = default;
  KxIterBase<T>* CreateCopy() const override { return new KxEmptyIter(); }
  KxIterBase<T>& Next() override { return *this; }
  KxIterBase<T>& Prev() override { return *this; }
  KxIterBase<T>& Advance(int32_t) override { return *this; }
  KxIterBase<T>& Forward(uint32_t) override { return *this; }
  KxIterBase<T>& Retreat(int32_t) override { return *this; }
  KxIterBase<T>& Backward(uint32_t) override { return *this; }
  KxIterBase<T>& SeekFirst() override { return *this; }
  KxIterBase<T>& SeekLast() override { return *this; }
  T& Current() override { return *CurrentPtr(); }
  // Overrides the base's CurrentPtr (absent, as a plain member, for bools).
  T* CurrentPtr() {
    iterator_internal::ReportEmptyDereference();
    return nullptr;
  }
  bool IsValid() const override { return false; }
};

// The parts one after the other; owns every part. A null part is skipped as
// if empty. Moves cross from one part into the next through its SeekFirst
// (SeekLast going back).
template <class T>
class KxConcatIter : public iterator_internal::StepMoves<KxIterBase<T>> {
 public:
  using Base = KxIterBase<T>;

  // Walks `first` and then `second`, and moves on into `second` when
  // `first` stands on nothing.
  KxConcatIter(Base* first, Base* second) : parts_{first, second} {
    if (!IsValid()) Next();
  }
  ~KxConcatIter() override {
    for (Base* p : parts_) delete p;
  }
  KxConcatIter(const KxConcatIter&) = delete;
  KxConcatIter& operator=(const KxConcatIter&) = delete;

  Base* CreateCopy() const override {
    auto* copy = new KxConcatIter();
    copy->parts_.reserve(parts_.size());
    for (const Base* p : parts_) copy->parts_.push_back(p ? p->CreateCopy() : nullptr);
    copy->active_ = active_;
    return copy;
  }
  // Appends `other` and returns this concatenation.
  Base* Concat(Base* other) override {
    parts_.push_back(other);
    if (!IsValid()) Next();
    return this;
  }
  Base& Next() override {
    const uint32_t k = NumParts();
    if (k == 0) return *this;
    if (active_ < k && parts_[active_]) {
      parts_[active_]->Next();
      if (parts_[active_]->IsValid()) return *this;
    }
    while (active_ + 1 < k) {
      ++active_;
      Base* p = parts_[active_];
      if (p && p->SeekFirst().IsValid()) break;
    }
    return *this;
  }
  Base& Prev() override {
    const uint32_t k = NumParts();
    if (k == 0) return *this;
    if (active_ < k && parts_[active_]) {
      parts_[active_]->Prev();
      if (parts_[active_]->IsValid()) return *this;
    }
    while (active_ > 0 && active_ < k) {
      --active_;
      Base* p = parts_[active_];
      if (p && p->SeekLast().IsValid()) break;
    }
    return *this;
  }
  Base& SeekFirst() override {
    const uint32_t k = NumParts();
    for (active_ = 0; active_ < k; ++active_) {
      Base* p = parts_[active_];
      if (p && p->SeekFirst().IsValid()) return *this;
    }
    active_ = 0;
    return *this;
  }
  Base& SeekLast() override {
    const uint32_t k = NumParts();
    for (active_ = k; active_-- > 0;) {
      Base* p = parts_[active_];
      if (p && p->SeekLast().IsValid()) return *this;
    }
    active_ = k - 1;  // 2^32 - 1 without parts
    return *this;
  }
  T& Current() override { return parts_[active_]->Current(); }
  // Overrides the base's CurrentPtr (absent, as a plain member, for bools).
  T* CurrentPtr() { return parts_[active_]->CurrentPtr(); }
  bool IsValid() const override {
    return active_ < parts_.size() && parts_[active_] != nullptr && parts_[active_]->IsValid();
  }

  // Index of the part the walk is in.
  uint32_t ActivePart() const { return active_; }
  uint32_t NumParts() const { return static_cast<uint32_t>(parts_.size()); }

 private:
  KxConcatIter() = default;

  std::vector<Base*> parts_;
  uint32_t active_ = 0;
};

template <class T>
KxIterBase<T>* KxIterBase<T>::Concat(KxIterBase* other) {
  return new KxConcatIter<T>(this, other);
}

inline KxIterBase<const bool>* KxIterBase<const bool>::Concat(KxIterBase* other) {
  return new KxConcatIter<const bool>(this, other);
}

// Read-only view of an iterator that it owns; every move and test is
// forwarded. Without an inner iterator it is never valid and ignores moves.
template <class T>
class KxConstIter : public KxIterBase<const T> {
 public:
  using Base = KxIterBase<const T>;

  explicit KxConstIter(KxIterBase<T>* inner) : inner_(inner) {}
  ~KxConstIter() override { delete inner_; }
  KxConstIter(const KxConstIter&) = delete;
  KxConstIter& operator=(const KxConstIter&) = delete;

  Base* CreateCopy() const override { return new KxConstIter(inner_ ? inner_->CreateCopy() : nullptr); }
  Base& Next() override { return Forwarded(&KxIterBase<T>::Next); }
  Base& Prev() override { return Forwarded(&KxIterBase<T>::Prev); }
  Base& Advance(int32_t n) override {
    if (inner_) inner_->Advance(n);
    return *this;
  }
  Base& Forward(uint32_t n) override {
    if (inner_) inner_->Forward(n);
    return *this;
  }
  Base& Retreat(int32_t n) override {
    if (inner_) inner_->Retreat(n);
    return *this;
  }
  Base& Backward(uint32_t n) override {
    if (inner_) inner_->Backward(n);
    return *this;
  }
  Base& SeekFirst() override { return Forwarded(&KxIterBase<T>::SeekFirst); }
  Base& SeekLast() override { return Forwarded(&KxIterBase<T>::SeekLast); }
  const T& Current() override { return *inner_->CurrentPtr(); }
  const T* CurrentPtr() override { return inner_->CurrentPtr(); }
  bool IsValid() const override { return inner_ && inner_->IsValid(); }

 private:
  Base& Forwarded(KxIterBase<T>& (KxIterBase<T>::*move)()) {
    if (inner_) (inner_->*move)();
    return *this;
  }

  KxIterBase<T>* inner_;
};

// Rewinds the iterator, counts its elements, deletes it. Takes ownership;
// null counts as empty.
template <class T>
uint32_t KxCountItems(KxIterBase<T>* it) {
  if (!it) return 0;
  uint32_t count = 0;
  for (it->SeekFirst(); it->IsValid(); it->Next()) ++count;
  delete it;
  return count;
}

}  // namespace KxSystem
