// Stand-ins of the MDL stereo steps: each leaves the molecule unchanged.
// They are weak, so that the real definitions replace them when linked in.
#include "chem/formats/mdl/mdl_stereo.h"

#define KX_MDL_STEREO_STAND_IN [[gnu::weak]]

namespace KxChem {

KX_MDL_STEREO_STAND_IN bool KxStereoFromWedges(KxMolBase& mol, bool /*correct*/) {
  mol.SetPerceived(KxPerceived::AtomStereo, true);
  return true;
}

KX_MDL_STEREO_STAND_IN bool KxMDLParityToStereo(KxMolBase& /*mol*/) { return true; }

KX_MDL_STEREO_STAND_IN bool KxAddMissingMDLStereoGroup(KxMolBase& /*mol*/) { return true; }

KX_MDL_STEREO_STAND_IN bool KxApplyMDLParity(KxMolBase& /*mol*/) { return false; }

KX_MDL_STEREO_STAND_IN bool KxPerceiveMDLParity(KxMolBase& /*mol*/) { return true; }

KX_MDL_STEREO_STAND_IN bool KxHasCorrectAtomStereoDepiction(const KxMolBase& /*mol*/) { return true; }

KX_MDL_STEREO_STAND_IN std::vector<KxAtomBase*> KxGetStereoCollectionBasis(const KxMolBase& /*mol*/) { return {}; }

}  // namespace KxChem
