"""A molecule's primary substructure screen in the binary format: a
"KxPrimarySubSearchScreen" record (tag 56) nested in the molecule record is
read with the molecule and written back once, byte for byte."""
import struct

from quorvel import kxio
from quorvel.kxchem import KxMolBase


def length_bytes(n):
    """Stop-bit length: 7-bit groups, least significant first, the high bit
    set on the last one."""
    out = bytearray()
    while n >= 0x80:
        out.append(n & 0x7F)
        n >>= 7
    out.append(n | 0x80)
    return bytes(out)


def screen_record(type_id, version, bits, set_bits):
    storage = bytearray(4 * ((bits + 31) // 32))
    for b in set_bits:
        storage[b // 8] |= 1 << (b % 8)
    payload = struct.pack(">IHI", type_id, version, bits) + bytes(storage)
    return bytes([56]) + length_bytes(len(payload)) + payload


def with_screen(mol_record, screen):
    """The molecule record with `screen` appended to its sub-records."""
    assert mol_record[0] == 10
    at = 1
    while mol_record[at] < 0x80:
        at += 1
    payload = mol_record[at + 1:] + screen
    return bytes([10]) + length_bytes(len(payload)) + payload


def phenol():
    mol = KxMolBase()
    assert kxio.mol_from_string(mol, "c1ccccc1O phenol", "smi")
    return mol


def test_primary_screen_is_read_and_written_back_once():
    screen = screen_record(1, 144, 768, [0, 9, 300, 767])
    assert screen[:12] == bytes.fromhex("38ea 0000 0001 0090 0000 0300".replace(" ", ""))
    data = with_screen(kxio.mol_to_bytes(phenol(), "kxb"), screen)

    mol = KxMolBase()
    assert kxio.mol_from_bytes(mol, data, "kxb")
    assert mol.GetTitle() == "phenol"
    again = kxio.mol_to_bytes(mol, "kxb")
    assert again.count(screen) == 1
    assert again.count(bytes([0x38, 0xEA])) == 1
    assert again == data


def test_screen_of_an_unknown_version_is_refused_with_its_warning(capfd):
    data = with_screen(kxio.mol_to_bytes(phenol(), "kxb"), screen_record(1, 145, 768, [3]))
    mol = KxMolBase()
    kxio.mol_from_bytes(mol, data, "kxb")
    assert "KxGetSubSearchScreenType() : screen type version mismatch!" in capfd.readouterr().err
    assert bytes([0x38, 0xEA]) not in kxio.mol_to_bytes(mol, "kxb")
