/*
 * Fits residue names and chain ids into the PDB widths of three characters and one. The first pass
 * over the atoms either rejects the molecule at its first long name or id, or records every short
 * name and id as an identity mapping. That reserves them before any name is generated, so the scan
 * must end before the rewrite starts. The second pass renames each long name or id once and reuses
 * the stored mapping for repeats. It then rebuilds the CIF block. Report logs only the mappings of
 * long originals.
 */
#include "chem/formats/pdb/pdb_names.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/cif/cif_block_update.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

// The next candidate at or after `next` that is not a key of `map`; false
// when none is left.
template <class Candidate>
bool NextFree(const std::map<std::string, std::string>& map, size_t count, size_t& next, Candidate candidate,
              std::string& out) {
  // `next` carries over between calls. Each candidate is therefore tried at most once over the
  // whole molecule, and the loop skips those already taken.
  for (; next < count; ++next) {
    std::string name = candidate(next);
    if (map.find(name) == map.end()) {
      out = std::move(name);
      ++next;
      return true;
    }
  }
  return false;
}

std::string ResidueCandidate(size_t i) {
  const unsigned n = static_cast<unsigned>(i) + 1;
  // Example: i = 0 gives " 01" and i = 98 gives " 99". A count of 99 keeps n within two digits.
  return {' ', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string ChainCandidate(size_t i) {
  static constexpr char kChains[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // 62 characters. The caller's count of 62 keeps i inside the array.
  return std::string(1, kChains[i]);
}

// Skipping keys no longer than the limit drops the identity entries of names that were already
// short.
void Report(const std::map<std::string, std::string>& map, size_t longerThan, const char* format) {
  for (const auto& [from, to] : map)
    if (from.size() > longerThan) KxErrorHandler::Debug(KxGlobalErrorHandler, format, from.c_str(), to.c_str());
}

}  // namespace

bool KxMakePDBNamesCompliant(KxMolBase& mol, unsigned int flavor) {
  // 0x200 is MapNonCompliant.
  const bool map = (flavor & 0x200) != 0;
  std::map<std::string, std::string> residues, chains;
  bool needsMapping = false;
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const KxResidue& r = KxAtomGetResidue(it->Current());
    // Without the mapping flag the maps stay empty, since nothing will be renamed.
    if (r.name.size() < 4) {
      if (map) residues.try_emplace(r.name, r.name);
    } else if (!map) {
      // Returns before any atom is changed.
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Could not write PDB file for molecule with residue name %s",
                              r.name.c_str());
      return false;
    } else {
      needsMapping = true;
    }
    if (r.chain_id.size() < 2) {
      if (map) chains.try_emplace(r.chain_id, r.chain_id);
    } else if (!map) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Could not write PDB file for molecule with chain ID %s",
                              r.chain_id.c_str());
      return false;
    } else {
      needsMapping = true;
    }
  }

  // Runs only when a long name or id was seen. Otherwise the atoms and the CIF block are left
  // untouched.
  if (needsMapping) {
    std::vector<std::string> generated;
    size_t nextResidue = 0, nextChain = 0;
    for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
      KxAtomBase& atom = it->Current();
      if (KxAtomGetResidue(atom).name.size() >= 4) {
        KxResidue r = KxAtomGetResidue(atom);
        const auto known = residues.find(r.name);
        if (known != residues.end()) {
          r.name = known->second;
        } else {
          // The generated list is needed because the map's keys are original names. A prefix given
          // to an earlier long name appears only as a value, and it must not be handed out twice.
          std::string prefix = r.name.substr(0, 3);
          if (residues.find(prefix) == residues.end() &&
              std::find(generated.begin(), generated.end(), prefix) == generated.end()) {
            residues.emplace(r.name, prefix);
          } else if (!NextFree(residues, 99, nextResidue, ResidueCandidate, prefix)) {
            // Atoms already renamed keep their new names.
            KxErrorHandler::Warning(KxGlobalErrorHandler, "Could not write PDB file for molecule. Residue naming failure.");
            return false;
          } else {
            residues.emplace(r.name, prefix);
          }
          // Candidates are recorded as well, though NextFree already skips them as map keys.
          generated.push_back(prefix);
          r.name = std::move(prefix);
        }
        KxAtomSetResidue(atom, r);
      }
      if (KxAtomGetResidue(atom).chain_id.size() >= 2) {
        KxResidue r = KxAtomGetResidue(atom);
        const auto known = chains.find(r.chain_id);
        if (known != chains.end()) {
          r.chain_id = known->second;
        } else {
          std::string chain;
          // Chain ids never try a prefix. Example: "AA" gets "B" when "A" is already in use.
          if (!NextFree(chains, 62, nextChain, ChainCandidate, chain)) {
            KxErrorHandler::Warning(KxGlobalErrorHandler, "Could not write PDB file for molecule. Chain ID naming failure.");
            return false;
          }
          chains.emplace(r.chain_id, chain);
          r.chain_id = std::move(chain);
        }
        KxAtomSetResidue(atom, r);
      }
    }
    // Renaming changes residues and chains, so the stored CIF block is rebuilt with entity and
    // chemical component perception.
    KxCIFOptions options;
    KxSetCIFOption(options, KxCIFOptions::kPerceiveEntity, true);
    KxSetCIFOption(options, KxCIFOptions::kPerceiveChemComp, true);
    KxUpdateCIFBlock(mol, options);
  }
  Report(residues, 3, "Mapped residue name %s to %s to be PDB format compliant");
  Report(chains, 1, "Mapped chain ID %s to %s to be PDB format compliant");
  return true;
}

}  // namespace KxChem
