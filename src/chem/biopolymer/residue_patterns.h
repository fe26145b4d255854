#pragma once
// The pattern machine that reads the type of a recognised amino acid off its
// side chain (from the alpha carbon) and of a nucleotide off its base (from
// the sugar's C1'). A program is a decision tree of instructions run over the
// molecule graph depth first; on acceptance it names the matched atoms in PDB
// style and gives a three-character residue code. The two programs are
// generated (residue_patterns_gen.py) from the exact heavy-atom graphs they
// accept.
#include <cstddef>
#include <cstdint>

namespace KxChem {

// Operand b or c of an instruction that leads nowhere.
inline constexpr uint32_t KxPatternFail = 0xFFFFFFFF;

// op 1 expand: push the neighbours of the atom popped last, go to b.
// op 2 count: b when the last expand pushed exactly a atoms, else c.
// op 3 take element: top has atomic number a: pop it onto the matched list, b; else c.
// op 4 close ring: top is the a-th matched atom: pop it, b; else c.
// op 5 close on named atom: top carries PDB atom index a in the start atom's
//      residue and chain: pop it, b; else c.
// op 6 accept: name the first b matched atoms from name bytes c on; code a.
struct KxPatternInstruction {
  uint32_t op;
  uint32_t a;
  uint32_t b;
  uint32_t c;
};

struct KxPatternProgram {
  const KxPatternInstruction* instructions;
  size_t size;
  const uint8_t* names;  // KxPDBAtomIndex values
  size_t nameCount;
};

// 34 amino-acid side chains, started at an alpha carbon.
extern const KxPatternProgram KxSideChainProgram;
// 12 nucleotide bases, started at a C1' atom.
extern const KxPatternProgram KxBaseProgram;

}  // namespace KxChem
