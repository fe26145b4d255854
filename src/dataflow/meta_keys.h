#pragma once
// The fixed vocabulary of metadata keys. A key id is family << 24 |
// group << 16 | index (index from 1 within its group); its name is the
// group's dotted prefix and the key's own word ("Hints.Chem.SMILES" is
// 0x05010002). The tables are built once on first use and only read after.
#include <cstdint>
#include <map>
#include <string>

namespace KxData {

struct KxMetaKey {
  uint32_t id;
  std::string name;
};

// The 199 keys of families 2 to 10, by id.
const std::map<uint32_t, std::string>& KxMetaKeyTable();
// The three record flag keys of family 1 ("Flags.ID", "Flags.Annotation",
// "Flags.IsSchema").
const std::map<uint32_t, std::string>& KxRecordFlagKeyTable();

// Name of a key id in either table ("" when neither has it; the key table
// is asked first, so 0x04000001 and 0x01000001 both give "Flags.ID").
std::string KxMetaKeyName(uint32_t id);
// Id of a dotted name in the key table, then the record flag table; 0 when
// unknown.
uint32_t KxMetaKeyId(const std::string& name);

// Exclusivity of a flag within one holder: 0xFF000000 for every "Units."
// key, 0xFFFFFFFF for the bare family id 0x08000000, else 0.
uint32_t KxMetaExclusiveMask(uint32_t id);
// Exclusivity across the fields of one record: 0xFFFFFFFF for
// "Hints.Chem.PrimaryMol" (0x05010001) and "Flags.ID" (0x04000001), else 0.
uint32_t KxRecordExclusiveMask(uint32_t id);

// Value kinds, decided by the group (upper 16 bits) alone.
bool KxMetaIsIntKey(uint32_t id);
bool KxMetaIsDoubleKey(uint32_t id);
bool KxMetaIsStringKey(uint32_t id);

}  // namespace KxData
