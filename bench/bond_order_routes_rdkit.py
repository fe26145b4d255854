"""The route inputs of bench/bond_order_routes.cpp written by RDKit's writers,
for measurement beside this toolkit's own: the same records, the same
coordinates, the same atom order, only the writer differs.

  /usr/bin/python3 bench/bond_order_routes_rdkit.py OURS OUTDIR [--shared DIR]

OURS is a folder `kx_bond_order_routes generate` wrote. Each of its records
that comes from an SD file is read by RDKit from that file (ForwardSDMolSupplier,
hydrogens kept; the record whose heavy atoms are those of OURS/heavy.xyz)
and sanitised as RDKit's own readers do; the hydrogen routes take the record's listed hydrogens and those the
toolkit placed for OURS/hydrogens.pdb (same positions, bonded as its CONECT
records say), so that both writers carry one geometry. Then, as an RDKit user
writes them: heavy.pdb `MolToPDBBlock(RemoveHs(mol))`, heavy.xyz
`MolToXYZBlock(RemoveHs(mol))`, hydrogens.xyz `MolToXYZBlock(mol)`,
hydrogens.pdb `MolToPDBBlock(mol)` (CONECT records with a multiple bond's
repeats, charges in the element columns).

Atoms keep the order of OURS' route files: the compare step puts a read's
heavy atoms on the record's coordinates in that order. Every written
record's heavy atoms are checked against OURS/heavy.xyz (element and
position) and its atoms against OURS/hydrogens.pdb.

OUTDIR gets the four route files, OURS' records.tsv (compare checks it
against the shared data) and `indices`: per written record, its index in
records.tsv (bench/bond_orders_read.cpp numbers reads by it). Records RDKit
cannot take (unreadable, unsanitisable, a mismatch with OURS) are skipped and
listed in OUTDIR/skipped.tsv with the reason; MacroModel and MOL2 records of
the shared test data are not RDKit's to read here and are left out.
"""
import collections
import gzip
import os
import shutil
import sys

from rdkit import Chem, RDLogger
from rdkit.Geometry import Point3D

ROUTES = ["heavy.pdb", "heavy.xyz", "hydrogens.xyz", "hydrogens.pdb"]
HERE = os.path.dirname(os.path.abspath(__file__))
# Our writers print %12.5f (XYZ) and %8.3f (PDB): a record's atom is where
# the file puts it to within the last printed digit.
TOLERANCE = 2e-3
# How far past our reader's count RDKit's may run before a record is taken
# for one RDKit does not read.
LOOKAHEAD = 20


def pdb_records(path):
    """Per record of a route PDB: atoms (element, (x, y, z)) and bonds (serial pairs, from 0)."""
    atoms, bonds = [], []
    with open(path) as f:
        for line in f:
            tag = line[:6]
            if tag == "HETATM" or tag == "ATOM  ":
                atoms.append((line[76:78].strip(), (float(line[30:38]), float(line[38:46]), float(line[46:54]))))
            elif tag == "CONECT":
                a = int(line[6:11]) - 1
                for k in range(11, len(line.rstrip("\n")), 5):
                    field = line[k:k + 5].strip()
                    if field:
                        bonds.append((a, int(field) - 1))
            elif line.startswith("END"):
                yield atoms, bonds
                atoms, bonds = [], []


def xyz_records(path):
    with open(path) as f:
        while True:
            count = f.readline()
            if not count.strip():
                return
            f.readline()
            atoms = []
            for _ in range(int(count)):
                symbol, x, y, z = f.readline().split()[:4]
                atoms.append((symbol, (float(x), float(y), float(z))))
            yield atoms


def near(p, q):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(p, q))


def symbol(atom):
    return atom.GetSymbol()


def with_placed_hydrogens(record, ours_atoms, ours_bonds):
    """The record with the hydrogens OURS placed, atoms in OURS' order; or a reason it cannot be."""
    conf = record.GetConformer()
    n = record.GetNumAtoms()
    if len(ours_atoms) < n:
        return None, "fewer atoms in our hydrogens.pdb than in the record"
    # Our hydrogen route writes the record's atoms in its order, then the
    # hydrogens it placed; anything else is not the record we think it is.
    for i in range(n):
        p = conf.GetAtomPosition(i)
        element, xyz = ours_atoms[i]
        if element.capitalize() != symbol(record.GetAtomWithIdx(i)) or not near((p.x, p.y, p.z), xyz):
            return None, f"atom {i + 1} differs from our hydrogens.pdb"
    mol = Chem.RWMol(record)
    for element, xyz in ours_atoms[n:]:
        if element != "H":
            return None, "a placed atom that is no hydrogen"
        at = mol.AddAtom(Chem.Atom(1))
        mol.GetConformer().SetAtomPosition(at, Point3D(*xyz))
    for a, b in ours_bonds:
        if max(a, b) >= n and a != b and mol.GetBondBetweenAtoms(a, b) is None:
            mol.AddBond(a, b, Chem.BondType.SINGLE)
    for i in range(n, mol.GetNumAtoms()):
        if mol.GetAtomWithIdx(i).GetDegree() != 1:
            return None, f"placed hydrogen {i + 1} not bonded once in our hydrogens.pdb"
    return mol.GetMol(), None


def heavy_matches(mol, ours_heavy):
    heavy = [a for a in mol.GetAtoms() if a.GetAtomicNum() != 1]
    if len(heavy) != len(ours_heavy):
        return False
    conf = mol.GetConformer()
    for atom, (element, xyz) in zip(heavy, ours_heavy):
        p = conf.GetAtomPosition(atom.GetIdx())
        if element.capitalize() != symbol(atom) or not near((p.x, p.y, p.z), xyz):
            return False
    return True


def sd_records(path):
    """RDKit's unsanitised molecule per record of an SD file (plain or gzip); None where it reads none."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        yield from Chem.ForwardSDMolSupplier(f, removeHs=False, sanitize=False)


def main(argv):
    shared = os.path.join(HERE, "..", "..", "shared")
    if "--shared" in argv:
        at = argv.index("--shared")
        shared = argv[at + 1]
        argv = argv[:at] + argv[at + 2:]
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    ours, outdir = argv
    RDLogger.DisableLog("rdApp.*")
    os.makedirs(outdir, exist_ok=True)
    names = []
    with open(os.path.join(ours, "records.tsv")) as f:
        for line in f:
            names.append(line.split("\t")[1])
    # Our route files hold every record of records.tsv in its order.
    ours_h = pdb_records(os.path.join(ours, "hydrogens.pdb"))
    ours_heavy = xyz_records(os.path.join(ours, "heavy.xyz"))
    wanted = {}
    for position, name in enumerate(names):
        file, index = name.rsplit("#", 1)
        wanted.setdefault(file, {})[int(index)] = position
    files = {route: open(os.path.join(outdir, route), "w") for route in ROUTES}
    indices = open(os.path.join(outdir, "indices"), "w")
    skipped = open(os.path.join(outdir, "skipped.tsv"), "w")
    written = 0
    next_position = 0
    for file in dict.fromkeys(name.rsplit("#", 1)[0] for name in names):
        by_index = wanted[file]
        sd = file.endswith(".sdf") or file.endswith(".sdf.gz") or file.endswith(".sd")
        # The readers part ways on what a record is (ours passes over one
        # without atoms that RDKit counts), so a record is found by its
        # heavy atoms among the next few RDKit reads rather than by index.
        supplier = sd_records(os.path.join(shared, file)) if sd else iter(())
        ahead = collections.deque()
        for index in sorted(by_index):
            position = by_index[index]
            assert position == next_position, "records.tsv out of file order"
            next_position += 1
            h_atoms, h_bonds = next(ours_h)
            heavy = next(ours_heavy)
            if not sd:
                continue
            record = None
            for k in range(LOOKAHEAD):
                if k == len(ahead):
                    ahead.append(next(supplier, None))
                if ahead[k] is not None and heavy_matches(ahead[k], heavy):
                    record = ahead[k]
                    for _ in range(k + 1):
                        ahead.popleft()
                    break
            if record is None:
                skipped.write(f"{names[position]}\tRDKit reads no such record\n")
                continue
            mol, why = with_placed_hydrogens(record, h_atoms, h_bonds)
            if mol is None:
                skipped.write(f"{names[position]}\t{why}\n")
                continue
            try:
                Chem.SanitizeMol(mol)
            except Exception as e:  # RDKit's sanitiser raises several kinds
                skipped.write(f"{names[position]}\tRDKit cannot sanitise: {str(e).splitlines()[0]}\n")
                continue
            try:
                stripped = Chem.RemoveHs(mol)
                if not heavy_matches(stripped, heavy) or not heavy_matches(mol, heavy):
                    skipped.write(f"{names[position]}\theavy atoms differ from our heavy.xyz\n")
                    continue
                texts = {"heavy.pdb": Chem.MolToPDBBlock(stripped), "heavy.xyz": Chem.MolToXYZBlock(stripped),
                         "hydrogens.xyz": Chem.MolToXYZBlock(mol), "hydrogens.pdb": Chem.MolToPDBBlock(mol)}
            except Exception as e:
                skipped.write(f"{names[position]}\tRDKit cannot write: {str(e).splitlines()[0]}\n")
                continue
            for route in ROUTES:
                files[route].write(texts[route])
            indices.write(f"{position}\n")
            written += 1
    for f in list(files.values()) + [indices, skipped]:
        f.close()
    shutil.copyfile(os.path.join(ours, "records.tsv"), os.path.join(outdir, "records.tsv"))
    print(f"{written} of {len(names)} records written", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
