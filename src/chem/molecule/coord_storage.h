#pragma once
// Coordinate element types of conformers and the conversions between them.
//
// Conformers keep their coordinates in one of four element types: float,
// double, long double and KxHalfFloat. Long double storage keeps 64-bit
// doubles (the platform's long double is not a storage format of the
// toolkit), so `KxCoordStorageT<long double>` is double. Every conversion
// follows one table:
//   same type                      copied as is
//   double <-> long double         value by value
//   float -> double, long double   exact widening
//   double, long double -> float   rounded to the nearest float
//   float -> half                  KxHalfFloat's float conversion
//   double, long double -> half    rounded to float first, then to half
//   half -> float                  exact
//   half -> double, long double    exact through float
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "system/half_float.h"

namespace KxChem {

using KxPlatform::KxHalfFloat;

// The element actually stored for coordinate type T.
template <class T>
struct KxCoordStorage {
  using type = T;
};
template <>
struct KxCoordStorage<long double> {
  using type = double;
};
template <class T>
using KxCoordStorageT = typename KxCoordStorage<T>::type;

// Storage codes handed out by KxConfBase::GetCoordsPtr; the same numbers as
// the multi-conformer factory types.
template <class T>
inline constexpr unsigned int KxCoordStorageCode = 0;
template <>
inline constexpr unsigned int KxCoordStorageCode<float> = 1;
template <>
inline constexpr unsigned int KxCoordStorageCode<double> = 2;
template <>
inline constexpr unsigned int KxCoordStorageCode<long double> = 3;
template <>
inline constexpr unsigned int KxCoordStorageCode<KxHalfFloat> = 4;

// One value converted by the table above.
template <class To, class From>
inline To KxCoordConvert(From v) {
  if constexpr (std::is_same_v<To, From>) {
    return v;
  } else if constexpr (std::is_same_v<To, KxHalfFloat>) {
    return KxHalfFloat(static_cast<float>(v));
  } else if constexpr (std::is_same_v<From, KxHalfFloat>) {
    return static_cast<To>(v.ToFloat());
  } else {
    return static_cast<To>(v);
  }
}

// `count` values converted from `src` into `dst`; one block copy when the
// types agree. The ranges must not overlap unless they are the same array of
// the same type.
template <class To, class From>
inline void KxConvertCoords(To* dst, const From* src, std::size_t count) {
  if constexpr (std::is_same_v<To, From>) {
    if (dst != src) std::copy_n(src, count, dst);
  } else {
    for (std::size_t i = 0; i < count; ++i) dst[i] = KxCoordConvert<To>(src[i]);
  }
}

// Element-wise conversions of `count` values, for code that handles one
// storage type at a time.
inline void KxCoordsFloatToDouble(double* dst, const float* src, std::size_t count) {
  KxConvertCoords(dst, src, count);
}
inline void KxCoordsDoubleToFloat(float* dst, const double* src, std::size_t count) {
  KxConvertCoords(dst, src, count);
}
inline void KxCoordsFloatToHalf(KxHalfFloat* dst, const float* src, std::size_t count) {
  KxConvertCoords(dst, src, count);
}
inline void KxCoordsDoubleToHalf(KxHalfFloat* dst, const double* src, std::size_t count) {
  KxConvertCoords(dst, src, count);
}
inline void KxCoordsHalfCopy(KxHalfFloat* dst, const KxHalfFloat* src, std::size_t count) {
  KxConvertCoords(dst, src, count);
}

}  // namespace KxChem
