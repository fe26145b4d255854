#pragma once
// Python list semantics on a std::vector: index normalisation and reading,
// assigning and deleting slices. No Python here: the wrappers unpack the
// Python objects and map the exceptions thrown below, std::out_of_range to
// IndexError and std::invalid_argument to ValueError.
//
//   const kxio::seq::Slice s = kxio::seq::ResolveSlice(start, stop, step, v.size());
//   std::vector<T> part = kxio::seq::GetSlice(v, s);
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxio::seq {

inline constexpr const char* kIndexOutOfRange = "index out of range";
inline constexpr const char* kPopFromEmpty = "pop from empty container";
inline constexpr const char* kVectorTooLong = "vector too long";

// The element an index designates in a sequence of `n`: i for 0 <= i < n,
// i + n for -n <= i < 0. Otherwise std::out_of_range "index out of range".
inline size_t NormalizeIndex(int64_t i, size_t n) {
  if (i < 0) {
    // -i cannot overflow: i > INT64_MIN is checked through the unsigned sum.
    const uint64_t back = static_cast<uint64_t>(-(i + 1)) + 1;
    if (back <= n) return n - static_cast<size_t>(back);
  } else if (static_cast<uint64_t>(i) < n) {
    return static_cast<size_t>(i);
  }
  throw std::out_of_range(kIndexOutOfRange);
}

// Throws std::length_error "vector too long" when a vector of `size`
// elements cannot grow by `extra` more.
template <class T>
void CheckGrowth(const std::vector<T>& v, size_t size, uint64_t extra) {
  if (extra > v.max_size() || size > v.max_size() - static_cast<size_t>(extra))
    throw std::length_error(kVectorTooLong);
}

// A slice resolved against a sequence: the selected indices are
// start, start + step, ... (`count` of them).
struct Slice {
  int64_t start = 0;
  int64_t stop = 0;
  int64_t step = 1;
  size_t count = 0;
};

// Resolves a slice whose start, stop and step are given as Python's slice
// unpacking gives them (None already replaced by 0 or the largest value,
// and by the smallest value for a missing stop of a negative step): the
// selection a Python list makes. Step 0: std::invalid_argument "slice step
// cannot be zero". `step` must not be INT64_MIN.
inline Slice ResolveSlice(int64_t start, int64_t stop, int64_t step, size_t size) {
  if (step == 0) throw std::invalid_argument("slice step cannot be zero");
  const auto n = static_cast<int64_t>(size);
  Slice s;
  s.step = step;
  if (start < 0) start += n;
  if (stop < 0) stop += n;
  if (step > 0) {
    start = start < 0 ? 0 : (start > n ? n : start);
    stop = stop < 0 ? 0 : (stop > n ? n : stop);
    if (stop < start) stop = start;
    s.count = stop > start ? static_cast<size_t>((stop - start - 1) / step + 1) : 0;
  } else {
    start = start < -1 ? -1 : (start >= n ? n - 1 : start);
    stop = stop < -1 ? -1 : (stop >= n ? n - 1 : stop);
    if (start < stop) start = stop;
    s.count = start > stop ? static_cast<size_t>((start - stop - 1) / -step + 1) : 0;
  }
  s.start = start;
  s.stop = stop;
  return s;
}

// Copies of the selected elements, in the order of selection.
template <class T>
std::vector<T> GetSlice(const std::vector<T>& v, const Slice& s) {
  std::vector<T> out;
  out.reserve(s.count);
  int64_t i = s.start;
  for (size_t k = 0; k < s.count; ++k, i += s.step) out.push_back(v[static_cast<size_t>(i)]);
  return out;
}

// Assigns `seq` to the slice. Step 1 replaces the range start..stop by all
// of `seq`, growing or shrinking the vector; any other step needs exactly
// one element per selected index, else std::invalid_argument "attempt to
// assign sequence of size N to extended slice of size M" and `v` unchanged.
template <class T>
void SetSlice(std::vector<T>& v, const Slice& s, std::vector<T>&& seq) {
  if (s.step == 1) {
    const auto first = v.begin() + s.start;
    const auto last = v.begin() + s.stop;
    const size_t replaced = static_cast<size_t>(s.stop - s.start);
    if (seq.size() > replaced) CheckGrowth(v, v.size(), seq.size() - replaced);
    const size_t common = replaced < seq.size() ? replaced : seq.size();
    auto src = seq.begin();
    auto dst = first;
    for (size_t k = 0; k < common; ++k) *dst++ = std::move(*src++);
    if (replaced > common)
      v.erase(dst, last);
    else
      v.insert(dst, std::make_move_iterator(src), std::make_move_iterator(seq.end()));
    return;
  }
  if (seq.size() != s.count)
    throw std::invalid_argument("attempt to assign sequence of size " + std::to_string(seq.size()) +
                                " to extended slice of size " + std::to_string(s.count));
  int64_t i = s.start;
  for (size_t k = 0; k < s.count; ++k, i += s.step) v[static_cast<size_t>(i)] = std::move(seq[k]);
}

// Removes the selected elements; the others close up in order.
template <class T>
void DeleteSlice(std::vector<T>& v, const Slice& s) {
  if (s.count == 0) return;
  if (s.step == 1) {
    v.erase(v.begin() + s.start, v.begin() + s.stop);
    return;
  }
  // Walk the selection from its lowest index up, moving survivors down.
  const int64_t stride = s.step > 0 ? s.step : -s.step;
  const auto lowest = static_cast<size_t>(s.step > 0 ? s.start : s.start + s.step * static_cast<int64_t>(s.count - 1));
  size_t next_removed = lowest;
  size_t removed = 0;
  size_t out = lowest;
  for (size_t i = lowest; i < v.size(); ++i) {
    if (removed < s.count && i == next_removed) {
      ++removed;
      next_removed += static_cast<size_t>(stride);
      continue;
    }
    if (out != i) v[out] = std::move(v[i]);
    ++out;
  }
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(out), v.end());
}

}  // namespace kxio::seq
