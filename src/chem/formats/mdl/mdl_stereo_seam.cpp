// Stand-ins of the MDL stereo steps: each leaves the molecule unchanged.
#include "chem/formats/mdl/mdl_stereo.h"

#include "system/generic_data.h"

namespace KxChem {

bool KxStereoFromWedges(KxMolBase& mol, bool /*correct*/) {
  mol.SetPerceived(KxPerceived::AtomStereo, true);
  return true;
}

bool KxMDLParityToStereo(KxMolBase& /*mol*/) { return true; }

bool KxAddMissingMDLStereoGroup(KxMolBase& /*mol*/) { return true; }

bool KxApplyMDLParity(KxMolBase& /*mol*/) { return false; }

bool KxPerceiveMDLParity(KxMolBase& /*mol*/) { return true; }

bool KxClearMDLParity(KxMolBase& /*mol*/) { return true; }

bool KxMDLPerceiveBondStereo(KxMolBase& /*mol*/) { return true; }

bool KxHasMDLParity(const KxMolBase& mol) {
  return mol.HasData(KxMDLParityTag()) && mol.GetData<bool>(KxMDLParityTag());
}

bool KxPerceiveStereoFrom3D(KxMolBase& /*mol*/, const char* /*operation*/) { return true; }

bool KxHasCorrectAtomStereoDepiction(const KxMolBase& /*mol*/) { return true; }

bool KxClearMisleading2DStereo(KxMolBase& /*mol*/, bool /*option*/, bool /*wrongDepiction*/) { return true; }

std::vector<KxAtomBase*> KxGetStereoCollectionBasis(const KxMolBase& /*mol*/) { return {}; }

}  // namespace KxChem
