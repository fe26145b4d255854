#pragma once
// A list of pointers whose first N live in the list object itself: the lists
// made per atom and per generic-data store are nearly always that short, so
// they cost no allocation of their own. A longer list moves to the heap and
// grows by doubling; it never shrinks except by destruction. Pointers into it
// stay valid until the next push_back beyond the capacity.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace KxSystem {

template <class T, uint32_t N>
class KxInlinePtrList {
  static_assert(N > 0);

 public:
  using value_type = T*;
  using iterator = T**;
  using const_iterator = T* const*;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using size_type = uint32_t;
  static constexpr uint32_t kInline = N;

  KxInlinePtrList() noexcept {}
  KxInlinePtrList(const KxInlinePtrList& other) { Assign(other.data(), other.size_); }
  KxInlinePtrList& operator=(const KxInlinePtrList& other) {
    if (this != &other) Assign(other.data(), other.size_);
    return *this;
  }
  ~KxInlinePtrList() {
    if (OnHeap()) delete[] heap_;
  }

  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint32_t capacity() const { return capacity_; }
  T** data() { return OnHeap() ? heap_ : inline_; }
  T* const* data() const { return OnHeap() ? heap_ : inline_; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  T*& operator[](std::size_t i) { return data()[i]; }
  T* operator[](std::size_t i) const { return data()[i]; }
  T* front() const { return data()[0]; }
  T* back() const { return data()[size_ - 1]; }

  // Inlined into the loops that build bond lists, with the rare growth kept
  // out of line: the call cost more than the store.
  [[gnu::always_inline]] void push_back(T* p) {
    if (size_ == capacity_) [[unlikely]] Grow(uint64_t{size_} + 1);
    data()[size_++] = p;
  }
  // Keeps the capacity.
  void clear() { size_ = 0; }
  // Drops the elements from `n` on; `n` at most size().
  void truncate(std::size_t n) { size_ = static_cast<uint32_t>(n); }
  void reserve(std::size_t n) {
    if (n > capacity_) Grow(n);
  }
  // Replaces the contents by `n` pointers from `src` (which must not point
  // into this list).
  void Assign(T* const* src, uint32_t n) {
    reserve(n);
    if (n != 0) std::memcpy(data(), src, sizeof(T*) * n);
    size_ = n;
  }

 private:
  bool OnHeap() const { return capacity_ > kInline; }
  // Moves to a heap array of at least `atLeast` elements (twice the old
  // capacity when that is more). std::bad_alloc leaves the list unchanged.
  [[gnu::noinline]] void Grow(uint64_t atLeast) {
    uint64_t capacity = std::max<uint64_t>(atLeast, uint64_t{capacity_} * 2);
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    if (atLeast > capacity) throw std::bad_alloc();
    auto* grown = new T*[capacity];
    if (size_ != 0) std::memcpy(grown, data(), sizeof(T*) * size_);
    if (OnHeap()) delete[] heap_;
    heap_ = grown;
    capacity_ = static_cast<uint32_t>(capacity);
  }

  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;
  union {
    T* inline_[kInline];
    T** heap_;
  };
};

}  // namespace KxSystem
