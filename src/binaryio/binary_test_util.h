#pragma once
// Helpers shared by the tests of binary records (this folder and the grid
// records).
#include <initializer_list>
#include <string>

#include "binaryio/functor_templates.h"

namespace kxtest {

// The bytes given as small integers.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Generic data as the "KxBase" record holding "KxBasePOD", and its readers,
// as the standard registration has them.
inline void RegisterGenericDataRecords(KxSystem::KxBinaryIOHandlerBase& h) {
  using namespace KxSystem;
  KxCollectWriteFxn<KxBase> base("KxBase", false, "gz");
  base.AddWriter(KxBasePODWriteFxn());
  h.AddWriter(base, false);
  h.AddReader(KxBasePODReadFxn<KxBase>(), false);
  h.AddReader(KxGroupReadFxn<KxBase, KxBase>("KxBase"), false);
}

}  // namespace kxtest
