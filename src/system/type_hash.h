#pragma once
// Fixed 64-bit type hashes. Generic data, the binary object format and the
// JSON handlers select by these numbers, never by run-time type information,
// so every value is part of the toolkit's data contract and must not change.
//
// `KxTypeHashOf<T>::value` is the hash of a value type that generic data can
// hold. Making a new type storable is one specialisation, placed beside the
// type's own definition:
//
//   template <> struct KxSystem::KxTypeHashOf<KxScalarGrid> {
//     static constexpr uint64_t value = KxSystem::KxTypeHashes::ScalarGrid;
//   };
//
// The primary template has no value, so storing a type without a hash does not
// compile. A class that derives from `KxBase` registers the same number that
// its own `GetType` returns.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace KxPlatform {
class KxHalfFloat;
}
namespace KxChem {
class KxAtomBase;
}

namespace KxSystem {

namespace KxTypeHashes {

// Values held by `KxBaseDataT<T>`. int and unsigned int share one hash, so
// either accessor reads and overwrites the other's items.
inline constexpr uint64_t Int = 0x2b9fff192bd4c83eull;
inline constexpr uint64_t UInt = Int;
inline constexpr uint64_t UShort = 0x27a436e00eeca194ull;
inline constexpr uint64_t Float = 0xa00a62a942b20165ull;
inline constexpr uint64_t Double = 0xa0880a9ce131dea8ull;
inline constexpr uint64_t Bool = 0xcd2fd49bc6b014bdull;
inline constexpr uint64_t String = 0x8985767d77fcf1d8ull;
inline constexpr uint64_t UIntPair = 0x0e4139c754151111ull;
inline constexpr uint64_t AtomPtr = 0xe6c8cd82bcf9a93eull;  // not owned

inline constexpr uint64_t IntVector = 0xb6bf91190e045715ull;
inline constexpr uint64_t UIntVector = 0xceadf311edec1f37ull;
inline constexpr uint64_t ShortVector = 0x14adbf8ba8d62d73ull;
inline constexpr uint64_t UShortVector = 0xb3697a6fe0887567ull;
inline constexpr uint64_t CharVector = 0xb29ae00787c9e9cbull;
inline constexpr uint64_t UCharVector = 0x9c44943528906d99ull;
inline constexpr uint64_t FloatVector = 0x48666fd8160a7617ull;
inline constexpr uint64_t DoubleVector = 0x9d55cdd8b28f4037ull;
inline constexpr uint64_t BoolVector = 0x3a76911ebb727e2full;
inline constexpr uint64_t HalfFloatVector = 0x9735f2ae74e2a733ull;
inline constexpr uint64_t StringVector = 0xb22293d4e873b56bull;
inline constexpr uint64_t ContainerVector = 0x77850d26c3c8a0f7ull;
inline constexpr uint64_t ScalarGridVector = 0x751f105f7f4447dbull;
inline constexpr uint64_t SkewGridVector = 0x50cb407df75a20abull;
inline constexpr uint64_t MolVector = 0x6c144cf8634fe8bdull;
inline constexpr uint64_t GraphMolVector = 0xc2c20a9f9078303bull;
inline constexpr uint64_t MolStyleVector = 0x17d660dd9e8e09bbull;   // Kx3DMolStyle
inline constexpr uint64_t GroupPtrVector = 0x07213b0ab3fad979ull;   // KxSharedPtr<KxGroupBase>

inline constexpr uint64_t ScalarGrid = 0x2fd0463e837c9210ull;
inline constexpr uint64_t SkewGrid = 0x3b9ee1b908dd0d5eull;
inline constexpr uint64_t ZarbGrid = 0x3de0f2cc9ca44c11ull;
inline constexpr uint64_t GraphMol = 0x6b6ae2634e11059cull;
inline constexpr uint64_t Mol = 0x95efc639b89e0f78ull;
inline constexpr uint64_t Container = 0x59c8f61ff8cb93c3ull;
inline constexpr uint64_t Header = 0x105ee78488a3c979ull;
inline constexpr uint64_t BitVector = 0x2699bc78456c6d84ull;
inline constexpr uint64_t SubSearchScreen = 0x1c59a51e7a721a52ull;
inline constexpr uint64_t PrimarySubSearchScreen = 0x2d53fcd8d2b94d20ull;
inline constexpr uint64_t TagData = 0x05c0e194f225c31cull;
inline constexpr uint64_t Residue = 0x804be9a0a9631509ull;
inline constexpr uint64_t ConfTorsion = 0xbab70d3a7ca1303aull;
inline constexpr uint64_t RingDictionaryCreatorOptions = 0xf8d78e01febe2b2aull;
inline constexpr uint64_t UnknownKxBData = 0x13164ccd330f6588ull;
inline constexpr uint64_t JSONString = 0x2cb0e2a5030295b7ull;
inline constexpr uint64_t Annotation = 0x712c9da8b39254c9ull;

// Owned arrays held by `KxBaseDataTPtr<T*>`; distinct from the element hashes.
inline constexpr uint64_t CharArray = 0xa73256764c0b5a95ull;
inline constexpr uint64_t UCharArray = 0x790c355c81da2fa4ull;
inline constexpr uint64_t IntArray = 0xf5a68bc57a8ff9fcull;
inline constexpr uint64_t UIntArray = 0x6b876650bf091d53ull;
inline constexpr uint64_t BoolArray = 0x585adbb29d32fc95ull;
inline constexpr uint64_t FloatArray = 0xa3a6f49c5478393dull;
inline constexpr uint64_t DoubleArray = 0xf9088a92a7bd16e6ull;
inline constexpr uint64_t HalfFloatArray = 0x6c722022df30aa22ull;

// Classes that answer `GetType`/`IsType` with these numbers.
inline constexpr uint64_t Base = 0x4d513c6ff4864e59ull;         // KxBase
inline constexpr uint64_t MolBase = 0x9573f3ee2487fbfdull;      // KxMolBase
inline constexpr uint64_t MCMolBase = 0xae0c1303ab83cdf9ull;    // KxMCMolBase
inline constexpr uint64_t ConfBase = 0x20074904198194d7ull;     // KxConfBase
inline constexpr uint64_t BinaryIOHandler = 0xb9cf552c0ca15f6bull;

}  // namespace KxTypeHashes

// Hash of a value type that generic data can hold; see the top of this file.
template <class T>
struct KxTypeHashOf;

// Base of the specialisations: `struct KxTypeHashOf<X> : KxTypeHashIs<H> {};`.
template <uint64_t H>
struct KxTypeHashIs {
  static constexpr uint64_t value = H;
};

// Standard value types.
template <> struct KxTypeHashOf<int> : KxTypeHashIs<KxTypeHashes::Int> {};
template <> struct KxTypeHashOf<unsigned int> : KxTypeHashIs<KxTypeHashes::UInt> {};
template <> struct KxTypeHashOf<unsigned short> : KxTypeHashIs<KxTypeHashes::UShort> {};
template <> struct KxTypeHashOf<float> : KxTypeHashIs<KxTypeHashes::Float> {};
template <> struct KxTypeHashOf<double> : KxTypeHashIs<KxTypeHashes::Double> {};
template <> struct KxTypeHashOf<bool> : KxTypeHashIs<KxTypeHashes::Bool> {};
template <> struct KxTypeHashOf<std::string> : KxTypeHashIs<KxTypeHashes::String> {};
template <> struct KxTypeHashOf<std::pair<unsigned int, unsigned int>> : KxTypeHashIs<KxTypeHashes::UIntPair> {};
template <> struct KxTypeHashOf<KxChem::KxAtomBase*> : KxTypeHashIs<KxTypeHashes::AtomPtr> {};
class KxBitVector;
template <> struct KxTypeHashOf<KxBitVector> : KxTypeHashIs<KxTypeHashes::BitVector> {};

template <> struct KxTypeHashOf<std::vector<int>> : KxTypeHashIs<KxTypeHashes::IntVector> {};
template <> struct KxTypeHashOf<std::vector<unsigned int>> : KxTypeHashIs<KxTypeHashes::UIntVector> {};
template <> struct KxTypeHashOf<std::vector<short>> : KxTypeHashIs<KxTypeHashes::ShortVector> {};
template <> struct KxTypeHashOf<std::vector<unsigned short>> : KxTypeHashIs<KxTypeHashes::UShortVector> {};
template <> struct KxTypeHashOf<std::vector<char>> : KxTypeHashIs<KxTypeHashes::CharVector> {};
template <> struct KxTypeHashOf<std::vector<unsigned char>> : KxTypeHashIs<KxTypeHashes::UCharVector> {};
template <> struct KxTypeHashOf<std::vector<float>> : KxTypeHashIs<KxTypeHashes::FloatVector> {};
template <> struct KxTypeHashOf<std::vector<double>> : KxTypeHashIs<KxTypeHashes::DoubleVector> {};
template <> struct KxTypeHashOf<std::vector<bool>> : KxTypeHashIs<KxTypeHashes::BoolVector> {};
template <> struct KxTypeHashOf<std::vector<KxPlatform::KxHalfFloat>> : KxTypeHashIs<KxTypeHashes::HalfFloatVector> {};
template <> struct KxTypeHashOf<std::vector<std::string>> : KxTypeHashIs<KxTypeHashes::StringVector> {};

// Owned arrays (`KxBaseDataTPtr<T*>`): the pointer type names the array.
template <> struct KxTypeHashOf<char*> : KxTypeHashIs<KxTypeHashes::CharArray> {};
template <> struct KxTypeHashOf<unsigned char*> : KxTypeHashIs<KxTypeHashes::UCharArray> {};
template <> struct KxTypeHashOf<int*> : KxTypeHashIs<KxTypeHashes::IntArray> {};
template <> struct KxTypeHashOf<unsigned int*> : KxTypeHashIs<KxTypeHashes::UIntArray> {};
template <> struct KxTypeHashOf<bool*> : KxTypeHashIs<KxTypeHashes::BoolArray> {};
template <> struct KxTypeHashOf<float*> : KxTypeHashIs<KxTypeHashes::FloatArray> {};
template <> struct KxTypeHashOf<double*> : KxTypeHashIs<KxTypeHashes::DoubleArray> {};
template <> struct KxTypeHashOf<KxPlatform::KxHalfFloat*> : KxTypeHashIs<KxTypeHashes::HalfFloatArray> {};

// True for the pointer types above that name owned arrays (as opposed to
// `KxAtomBase*`, a borrowed pointer value).
template <class T> inline constexpr bool KxIsOwnedArrayType = false;
template <> inline constexpr bool KxIsOwnedArrayType<char*> = true;
template <> inline constexpr bool KxIsOwnedArrayType<unsigned char*> = true;
template <> inline constexpr bool KxIsOwnedArrayType<int*> = true;
template <> inline constexpr bool KxIsOwnedArrayType<unsigned int*> = true;
template <> inline constexpr bool KxIsOwnedArrayType<bool*> = true;
template <> inline constexpr bool KxIsOwnedArrayType<float*> = true;
template <> inline constexpr bool KxIsOwnedArrayType<double*> = true;
template <> inline constexpr bool KxIsOwnedArrayType<KxPlatform::KxHalfFloat*> = true;

// The classes of the other subsystems (grids, molecules, containers, screens,
// tag-data holders, groups, styles...) register themselves beside their own
// definitions with the constants of KxTypeHashes above.

}  // namespace KxSystem
