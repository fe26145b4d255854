// Fuzz target: expression, query-expression and bit-vector records read from
// arbitrary bytes, and what was read written back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "chem/molecule/query_mol.h"
#include "chem/query/expr_records.h"
#include "system/bit_vector.h"
#include "system/error_handler.h"

using namespace KxChem;

namespace {

// Built on the first call and never freed, so every input reuses one handler: the expression and
// bit-vector functors plus the query-molecule expression pair, which KxRegisterExprRecordFunctors
// does not add.
KxSystem::KxBinaryIOHandler& Handler() {
  static KxSystem::KxBinaryIOHandler* handler = [] {
    auto* h = new KxSystem::KxBinaryIOHandler;
    KxRegisterExprRecordFunctors(*h);
    h->AddReader(KxQMolExprReadFxn(), false);
    h->AddWriter(KxQMolExprWriteFxn(), false);
    return h;
  }();
  return *handler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sets the global handler to the Error level, above the warnings that lossy or refused records
  // raise.
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  KxPlatform::kxisstream in;
  if (!in.open(data, size, false)) return 0;
  // One query with two atoms and one bond serves every kind-1 record, so each read of query
  // expressions has an atom and a bond to fill.
  KxQueryMolecule q;
  KxAtomBase* a = q.NewAtom(6);
  KxAtomBase* b = q.NewAtom(8);
  q.NewBond(a, b, 1);
  KxSystem::KxBitVector bits;
  KxPlatform::kxosstream out;
  // Each record starts with a selector byte taken mod 3 (0 expression, 1 query expressions, 2 bit
  // vector); at most 100 records are tried per input.
  for (int records = 0; records < 100 && !in.Exhausted(); ++records) {
    const int kind = in.get() % 3;
    KxSystem::KxBReturn code;
    if (kind == 0) {
      KxExprBase* e = nullptr;
      code = KxSystem::KxBinaryReadObject(in, e, Handler());
      std::unique_ptr<KxExprBase> own(e);
      // Only a tree that was built is written back; the unique_ptr frees it either way.
      if (own) KxSystem::KxBinaryWriteObject(out, static_cast<const KxExprBase&>(*own), Handler());
    } else if (kind == 1) {
      code = KxSystem::KxBinaryReadObject(in, static_cast<KxQMolBase&>(q), Handler());
      KxSystem::KxBinaryWriteObject(out, static_cast<const KxQMolBase&>(q), Handler());
    } else {
      code = KxSystem::KxBinaryReadObject(in, bits, Handler());
      KxSystem::KxBinaryWriteObject(out, bits, Handler());
    }
    // Any result other than success ends the input.
    if (code != KxSystem::KxBSuccess) break;
  }
  return 0;
}
