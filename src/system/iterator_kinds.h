#pragma once
// The general-purpose iterator kinds over containers, predicates and
// conversions. "Borrowed" containers belong to someone else and must outlive
// the iterator, unchanged while it walks them; owned members (inner
// iterators, predicate copies, owned containers and elements) go with it.
// The small kinds take their storage from the object caches.
#include <cstdint>
#include <deque>
#include <iterator>
#include <type_traits>
#include <vector>

#include "system/iterator.h"
#include "system/object_cache.h"
#include "system/predicate.h"

namespace KxSystem {

// Base of the index-based kinds. The index is an unsigned 32-bit element
// number moved modulo 2^32 without any bound test: Prev on the first element
// wraps to 2^32 - 1 (not valid) and a Next from there stands on the first
// element again. A kind is valid while the index is below its element count.
template <class T>
class KxOffsetIterBase : public KxIterBase<T> {
 public:
  KxIterBase<T>& Next() override {
    ++index_;
    return *this;
  }
  KxIterBase<T>& Prev() override {
    --index_;
    return *this;
  }
  // A negative count moves back (added as its 32-bit two's complement).
  KxIterBase<T>& Advance(int32_t n) override {
    index_ += static_cast<uint32_t>(n);
    return *this;
  }
  KxIterBase<T>& Forward(uint32_t n) override {
    index_ += n;
    return *this;
  }
  KxIterBase<T>& Retreat(int32_t n) override {
    index_ -= static_cast<uint32_t>(n);
    return *this;
  }
  KxIterBase<T>& Backward(uint32_t n) override {
    index_ -= n;
    return *this;
  }
  KxIterBase<T>& SeekFirst() override {
    index_ = 0;
    return *this;
  }
  T& Current() override { return *this->CurrentPtr(); }

  uint32_t GetIndex() const { return index_; }

 protected:
  explicit KxOffsetIterBase(uint32_t index = 0) : index_(index) {}
  KxOffsetIterBase(const KxOffsetIterBase&) = default;

  // Index of the last of `n` elements: 2^32 - 1 when there are none.
  static uint32_t LastOf(std::size_t n) { return static_cast<uint32_t>(n) - 1; }

  uint32_t index_;
};

// The pointers of a borrowed vector; Current is the object pointed to.
// `V` is any list of T* with size() and operator[].
template <class T, class V = std::vector<T*>>
class KxVectorPtrIter : public KxOffsetIterBase<T>, public KxCachedObject<24> {
 public:
  explicit KxVectorPtrIter(const V& v, uint32_t index = 0) : KxOffsetIterBase<T>(index), vec_(&v) {}

  KxIterBase<T>* CreateCopy() const override { return new KxVectorPtrIter(*this); }
  KxIterBase<T>& SeekLast() override {
    this->index_ = this->LastOf(vec_->size());
    return *this;
  }
  T* CurrentPtr() override { return (*vec_)[this->index_]; }
  bool IsValid() const override { return this->index_ < vec_->size(); }

 private:
  KxVectorPtrIter(const KxVectorPtrIter&) = default;
  const V* vec_;
};

// The values of a borrowed vector, in place. Never valid without a vector.
template <class T>
class KxVectorIter : public KxOffsetIterBase<T> {
  using Vec = std::conditional_t<std::is_const_v<T>, const std::vector<std::remove_const_t<T>>, std::vector<T>>;

 public:
  explicit KxVectorIter(Vec* v, uint32_t index = 0) : KxOffsetIterBase<T>(index), vec_(v) {}
  explicit KxVectorIter(Vec& v, uint32_t index = 0) : KxVectorIter(&v, index) {}

  KxIterBase<T>* CreateCopy() const override { return new KxVectorIter(*this); }
  KxIterBase<T>& SeekLast() override {
    this->index_ = this->LastOf(vec_ ? vec_->size() : 0);
    return *this;
  }
  T* CurrentPtr() override { return &(*vec_)[this->index_]; }
  bool IsValid() const override { return vec_ && this->index_ < vec_->size(); }

 private:
  KxVectorIter(const KxVectorIter&) = default;
  Vec* vec_;
};

// A private copy of a pointer list, held by value; a copy of the iterator
// copies the list.
template <class T>
class KxVectorPtrCacheIter : public KxOffsetIterBase<T>, public KxCachedObject<40> {
 public:
  explicit KxVectorPtrCacheIter(std::vector<T*> v, uint32_t index = 0)
      : KxOffsetIterBase<T>(index), vec_(std::move(v)) {}

  KxIterBase<T>* CreateCopy() const override { return new KxVectorPtrCacheIter(*this); }
  KxIterBase<T>& SeekLast() override {
    this->index_ = this->LastOf(vec_.size());
    return *this;
  }
  T* CurrentPtr() override { return vec_[this->index_]; }
  bool IsValid() const override { return this->index_ < vec_.size(); }

 private:
  KxVectorPtrCacheIter(const KxVectorPtrCacheIter&) = default;
  std::vector<T*> vec_;
};

// The values of a vector that it deletes when `owns` is set. A copy of the
// iterator gets its own copy of the vector (and owns it).
template <class T>
class KxVectorCacheIter : public KxOffsetIterBase<T> {
 public:
  KxVectorCacheIter(std::vector<T>* v, bool owns, uint32_t index = 0)
      : KxOffsetIterBase<T>(index), vec_(v), owns_(owns) {}
  ~KxVectorCacheIter() override {
    if (owns_) delete vec_;
  }
  KxVectorCacheIter(const KxVectorCacheIter&) = delete;
  KxVectorCacheIter& operator=(const KxVectorCacheIter&) = delete;

  KxIterBase<T>* CreateCopy() const override {
    auto* v = vec_ ? new std::vector<T>(*vec_) : nullptr;
    return new KxVectorCacheIter(v, true, this->index_);
  }
  KxIterBase<T>& SeekLast() override {
    this->index_ = this->LastOf(vec_ ? vec_->size() : 0);
    return *this;
  }
  T* CurrentPtr() override { return &(*vec_)[this->index_]; }
  bool IsValid() const override { return vec_ && this->index_ < vec_->size(); }

 private:
  std::vector<T>* vec_;
  bool owns_;
};

// Pointers whose objects it owns and deletes with itself. Its copy holds a
// copy of every element (each element's CreateCopy) and stands on the first
// one, wherever this iterator stands.
template <class T>
class KxVectorOwnedPtrIter : public KxOffsetIterBase<T> {
 public:
  explicit KxVectorOwnedPtrIter(std::vector<T*> owned) : vec_(std::move(owned)) {}
  ~KxVectorOwnedPtrIter() override {
    for (T* p : vec_) delete p;
  }
  KxVectorOwnedPtrIter(const KxVectorOwnedPtrIter&) = delete;
  KxVectorOwnedPtrIter& operator=(const KxVectorOwnedPtrIter&) = delete;

  KxIterBase<T>* CreateCopy() const override {
    std::vector<T*> copies;
    copies.reserve(vec_.size());
    for (T* p : vec_) copies.push_back(p ? static_cast<T*>(p->CreateCopy()) : nullptr);
    return new KxVectorOwnedPtrIter(std::move(copies));
  }
  KxIterBase<T>& SeekLast() override {
    this->index_ = this->LastOf(vec_.size());
    return *this;
  }
  T* CurrentPtr() override { return vec_[this->index_]; }
  bool IsValid() const override { return this->index_ < vec_.size(); }

 private:
  std::vector<T*> vec_;
};

// A borrowed raw array of `count` pointers. Never valid without an array.
template <class T>
class KxPtrArrayIter : public KxOffsetIterBase<T>, public KxCachedObject<32> {
 public:
  KxPtrArrayIter(T** array, uint32_t count, uint32_t index = 0)
      : KxOffsetIterBase<T>(index), array_(array), count_(count) {}

  KxIterBase<T>* CreateCopy() const override { return new KxPtrArrayIter(*this); }
  KxIterBase<T>& SeekLast() override {
    this->index_ = count_ - 1;
    return *this;
  }
  T* CurrentPtr() override { return array_[this->index_]; }
  bool IsValid() const override { return array_ && this->index_ < count_; }

 private:
  KxPtrArrayIter(const KxPtrArrayIter&) = default;
  T** array_;
  uint32_t count_;
};

// The pointers of a borrowed deque. Never valid without a deque.
template <class T>
class KxDequePtrIter : public KxOffsetIterBase<T>, public KxCachedObject<24> {
 public:
  explicit KxDequePtrIter(const std::deque<T*>* d, uint32_t index = 0) : KxOffsetIterBase<T>(index), deque_(d) {}
  explicit KxDequePtrIter(const std::deque<T*>& d, uint32_t index = 0) : KxDequePtrIter(&d, index) {}

  KxIterBase<T>* CreateCopy() const override { return new KxDequePtrIter(*this); }
  KxIterBase<T>& SeekLast() override {
    this->index_ = this->LastOf(deque_ ? deque_->size() : 0);
    return *this;
  }
  T* CurrentPtr() override { return (*deque_)[this->index_]; }
  bool IsValid() const override { return deque_ && this->index_ < deque_->size(); }

 private:
  KxDequePtrIter(const KxDequePtrIter&) = default;
  const std::deque<T*>* deque_;
};

// The pointers of a deque that it deletes when `owns` is set. A copy of the
// iterator gets its own copy of the deque (and owns it).
template <class T>
class KxDequePtrCacheIter : public KxOffsetIterBase<T>, public KxCachedObject<32> {
 public:
  KxDequePtrCacheIter(std::deque<T*>* d, bool owns, uint32_t index = 0)
      : KxOffsetIterBase<T>(index), deque_(d), owns_(owns) {}
  ~KxDequePtrCacheIter() override {
    if (owns_) delete deque_;
  }
  KxDequePtrCacheIter(const KxDequePtrCacheIter&) = delete;
  KxDequePtrCacheIter& operator=(const KxDequePtrCacheIter&) = delete;

  KxIterBase<T>* CreateCopy() const override {
    auto* d = deque_ ? new std::deque<T*>(*deque_) : nullptr;
    return new KxDequePtrCacheIter(d, true, this->index_);
  }
  KxIterBase<T>& SeekLast() override {
    this->index_ = this->LastOf(deque_ ? deque_->size() : 0);
    return *this;
  }
  T* CurrentPtr() override { return (*deque_)[this->index_]; }
  bool IsValid() const override { return deque_ && this->index_ < deque_->size(); }

 private:
  std::deque<T*>* deque_;
  bool owns_;
};

namespace iterator_internal {

// A, R of a function class derived from KxUnaryFunction<A*, R*>.
template <class F>
using FnArg = std::remove_pointer_t<typename F::argument_type>;
template <class F>
using FnResult = std::remove_pointer_t<typename F::result_type>;

// The element type of a predicate class derived from KxUnaryPredicate<T>.
template <class P>
using PredArg = typename P::argument_type;

// Cache block of a forwarding iterator holding F by value: 24 bytes when F
// holds no data, 32 with one pointer, the heap beyond.
template <class F>
inline constexpr std::size_t kDerefBlock = sizeof(F) <= 8 ? 24 : sizeof(F) <= 16 ? 32 : 0;

}  // namespace iterator_internal

// F applied to each entry of a borrowed vector of A*: an atom's bond list
// presented as its neighbour atoms. Never valid without a vector.
template <class F>
class KxDerefVectorPtrIter : public KxOffsetIterBase<iterator_internal::FnResult<F>>, public KxCachedObject<40> {
  using A = iterator_internal::FnArg<F>;
  using R = iterator_internal::FnResult<F>;

 public:
  KxDerefVectorPtrIter(const F& f, const std::vector<A*>* v, uint32_t index = 0)
      : KxOffsetIterBase<R>(index), f_(f), vec_(v) {}
  KxDerefVectorPtrIter(const F& f, const std::vector<A*>& v, uint32_t index = 0)
      : KxDerefVectorPtrIter(f, &v, index) {}

  KxIterBase<R>* CreateCopy() const override { return new KxDerefVectorPtrIter(*this); }
  KxIterBase<R>& SeekLast() override {
    this->index_ = this->LastOf(vec_ ? vec_->size() : 0);
    return *this;
  }
  R* CurrentPtr() override { return f_((*vec_)[this->index_]); }
  bool IsValid() const override { return vec_ && this->index_ < vec_->size(); }

 private:
  KxDerefVectorPtrIter(const KxDerefVectorPtrIter&) = default;
  F f_;
  const std::vector<A*>* vec_;
};

// The entries of a borrowed pointer vector that a predicate accepts. A null
// entry ends a walk: the iterator is not valid on it, and Next and Prev stop
// there. The predicate is copied on construction and owned.
// `V` is any list of pointers with size() and operator[].
template <class P, class V = std::vector<iterator_internal::PredArg<P>*>>
class KxPredVectorPtrIter : public iterator_internal::StepMoves<KxIterBase<iterator_internal::PredArg<P>>> {
  using T = iterator_internal::PredArg<P>;
  using Pred = KxUnaryPredicate<T>;

 public:
  // Stands on the first accepted entry, or on the first null entry; when the
  // scan runs past the end, on the last entry (not valid).
  KxPredVectorPtrIter(const V& v, const Pred& pred) : vec_(&v), pred_(pred.CreateCopy()) {
    ScanForward();
    if (index_ >= vec_->size()) index_ = static_cast<uint32_t>(vec_->size()) - 1;
  }
  ~KxPredVectorPtrIter() override { delete pred_; }
  KxPredVectorPtrIter(const KxPredVectorPtrIter&) = delete;
  KxPredVectorPtrIter& operator=(const KxPredVectorPtrIter&) = delete;

  KxIterBase<T>* CreateCopy() const override { return new KxPredVectorPtrIter(vec_, index_, pred_->CreateCopy()); }
  KxIterBase<T>& Next() override {
    const std::size_t n = Size();
    do {
      ++index_;
    } while (index_ < n && (*vec_)[index_] && !(*pred_)(*(*vec_)[index_]));
    return *this;
  }
  KxIterBase<T>& Prev() override {
    const std::size_t n = Size();
    do {
      --index_;
    } while (index_ < n && (*vec_)[index_] && !(*pred_)(*(*vec_)[index_]));
    return *this;
  }
  KxIterBase<T>& SeekFirst() override {
    index_ = 0;
    ScanForward();
    return *this;
  }
  KxIterBase<T>& SeekLast() override {
    const std::size_t n = Size();
    index_ = static_cast<uint32_t>(n) - 1;
    while (index_ < n && (*vec_)[index_] && !(*pred_)(*(*vec_)[index_])) --index_;
    return *this;
  }
  T& Current() override { return *(*vec_)[index_]; }
  T* CurrentPtr() override { return (*vec_)[index_]; }
  bool IsValid() const override {
    return vec_ && index_ < vec_->size() && (*vec_)[index_] && (*pred_)(*(*vec_)[index_]);
  }

  uint32_t GetIndex() const { return index_; }

 private:
  KxPredVectorPtrIter(const V* v, uint32_t index, Pred* owned)
      : vec_(v), index_(index), pred_(owned) {}

  std::size_t Size() const { return vec_ ? vec_->size() : 0; }
  // From the current index: stop at the first null or accepted entry, or at
  // the end.
  void ScanForward() {
    const std::size_t n = Size();
    while (index_ < n && (*vec_)[index_] && !(*pred_)(*(*vec_)[index_])) ++index_;
  }

  const V* vec_;
  uint32_t index_ = 0;
  Pred* pred_;
};

// The elements of an owned inner iterator that a predicate accepts. Without
// an inner iterator it is never valid and ignores every move.
template <class P>
class KxPredIter : public KxIterBase<iterator_internal::PredArg<P>> {
  using T = iterator_internal::PredArg<P>;
  using Base = KxIterBase<T>;
  using Pred = KxUnaryPredicate<T>;

 public:
  // Takes ownership of `inner` and skips, from wherever it stands (it is not
  // rewound), the elements the predicate rejects.
  KxPredIter(const Pred& pred, Base* inner) : inner_(inner), pred_(pred.CreateCopy()) { SkipForward(); }
  ~KxPredIter() override {
    delete inner_;
    delete pred_;
  }
  KxPredIter(const KxPredIter&) = delete;
  KxPredIter& operator=(const KxPredIter&) = delete;

  // Stands where this one stands (no skipping).
  Base* CreateCopy() const override {
    return new KxPredIter(inner_ ? inner_->CreateCopy() : nullptr, pred_->CreateCopy());
  }
  Base& Next() override {
    if (inner_) {
      inner_->Next();
      SkipForward();
    }
    return *this;
  }
  Base& Prev() override {
    if (inner_) {
      inner_->Prev();
      SkipBackward();
    }
    return *this;
  }
  Base& Advance(int32_t n) override {
    return n >= 0 ? Forward(static_cast<uint32_t>(n)) : Backward(0u - static_cast<uint32_t>(n));
  }
  // Ends on the n-th accepted element after the start.
  Base& Forward(uint32_t n) override { return Counted(n, &Base::Next); }
  Base& Retreat(int32_t n) override {
    return n >= 0 ? Backward(static_cast<uint32_t>(n)) : Forward(0u - static_cast<uint32_t>(n));
  }
  Base& Backward(uint32_t n) override { return Counted(n, &Base::Prev); }
  Base& SeekFirst() override {
    if (inner_) {
      inner_->SeekFirst();
      SkipForward();
    }
    return *this;
  }
  Base& SeekLast() override {
    if (inner_) {
      inner_->SeekLast();
      SkipBackward();
    }
    return *this;
  }
  T& Current() override { return inner_->Current(); }
  T* CurrentPtr() override { return &inner_->Current(); }
  bool IsValid() const override { return inner_ && inner_->IsValid() && (*pred_)(inner_->Current()); }

 private:
  KxPredIter(Base* inner, Pred* owned) : inner_(inner), pred_(owned) {}

  void SkipForward() {
    while (inner_ && inner_->IsValid() && !(*pred_)(inner_->Current())) inner_->Next();
  }
  void SkipBackward() {
    while (inner_ && inner_->IsValid() && !(*pred_)(inner_->Current())) inner_->Prev();
  }
  Base& Counted(uint32_t n, Base& (Base::*step)()) {
    if (!inner_) return *this;
    for (uint32_t accepted = 0; accepted < n;) {
      (inner_->*step)();
      if (!inner_->IsValid()) break;
      if ((*pred_)(inner_->Current())) ++accepted;
    }
    return *this;
  }

  Base* inner_;
  Pred* pred_;
};

// F applied to each element of an owned inner iterator over A (casts atom
// iterators to query atoms, match pairs to atoms). Moves are forwarded.
// Without an inner iterator it is never valid and ignores moves.
template <class F>
class KxDerefPtrIter : public KxIterBase<iterator_internal::FnResult<F>>,
                       public KxCachedObject<iterator_internal::kDerefBlock<F>> {
  using A = iterator_internal::FnArg<F>;
  using R = iterator_internal::FnResult<F>;
  using Base = KxIterBase<R>;
  using Inner = KxIterBase<A>;

 public:
  KxDerefPtrIter(const F& f, Inner* inner) : f_(f), inner_(inner) {}
  ~KxDerefPtrIter() override { delete inner_; }
  KxDerefPtrIter(const KxDerefPtrIter&) = delete;
  KxDerefPtrIter& operator=(const KxDerefPtrIter&) = delete;

  Base* CreateCopy() const override { return new KxDerefPtrIter(f_, inner_ ? inner_->CreateCopy() : nullptr); }
  Base& Next() override { return Forwarded(&Inner::Next); }
  Base& Prev() override { return Forwarded(&Inner::Prev); }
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
  Base& SeekFirst() override { return Forwarded(&Inner::SeekFirst); }
  Base& SeekLast() override { return Forwarded(&Inner::SeekLast); }
  R& Current() override { return *CurrentPtr(); }
  R* CurrentPtr() override { return f_(inner_->Target()); }
  bool IsValid() const override { return inner_ && inner_->IsValid(); }

 private:
  Base& Forwarded(Inner& (Inner::*move)()) {
    if (inner_) (inner_->*move)();
    return *this;
  }

  F f_;
  Inner* inner_;
};

// The state of KxSTLIter: the borrowed container, the index, the standard
// iterator at that index, and the number of elements to walk (the size when
// the iterator was made).
template <class G>
struct ConstIterGuts {
  const G* container = nullptr;
  uint32_t index = 0;
  typename G::const_iterator it{};
  uint32_t length = 0;
};

// The elements of a standard container (texts, text pairs, bools) as const
// values. The walk length is fixed when the iterator is made; the standard
// iterator only moves while both the old and the new index lie within it, so
// stepping off either end and back lands on the same element.
template <class G>
class KxSTLIter : public iterator_internal::StepMoves<KxIterBase<const typename G::value_type>> {
  using T = const typename G::value_type;
  using Base = KxIterBase<T>;

 public:
  explicit KxSTLIter(const G& c) {
    g_.container = &c;
    g_.it = c.begin();
    g_.length = static_cast<uint32_t>(c.size());
  }

  Base* CreateCopy() const override { return new KxSTLIter(g_); }
  Base& Next() override {
    const uint32_t old = g_.index++;
    if (old < g_.length && g_.index < g_.length) ++g_.it;
    return *this;
  }
  Base& Prev() override {
    const uint32_t old = g_.index--;
    if (old < g_.length && g_.index < g_.length) --g_.it;
    return *this;
  }
  Base& SeekFirst() override {
    if (g_.container) g_.it = g_.container->begin();
    g_.index = 0;
    return *this;
  }
  Base& SeekLast() override {
    if (!g_.container || g_.container->empty() || g_.length == 0) return SeekFirst();
    g_.it = std::prev(g_.container->end());
    g_.index = static_cast<uint32_t>(g_.container->size()) - 1;
    while (g_.index >= g_.length) {
      --g_.index;
      --g_.it;
    }
    return *this;
  }
  T& Current() override { return *g_.it; }
  // Overrides the base's CurrentPtr (absent, as a plain member, for bools).
  T* CurrentPtr() { return &*g_.it; }
  bool IsValid() const override { return g_.container && g_.index < g_.length; }

 private:
  explicit KxSTLIter(const ConstIterGuts<G>& g) : g_(g) {}
  ConstIterGuts<G> g_;
};

}  // namespace KxSystem
