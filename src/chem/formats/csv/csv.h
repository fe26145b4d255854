#pragma once
// Comma-separated values: one molecule per line, its SMILES, its title, then
// one column per SD tag. A header line names the columns; the column names
// live with the stream (KxGetCSVHeader), taken by a reader from its first
// line and by a writer from its first molecule.
//
//   SMILES,Name,MW
//   CCO,ethanol,46.07
//   "C(=O)O",formic acid,"46,03"
//
// Fields are split at commas with double quotes; a field is then split at
// "|" with single quotes, its parts being the lines of a multi-line value.
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolistream;
class kxmolostream;

// The two SMILES conversions of the SMILES and title columns. They belong to
// the dispatch (perception under the toolkit's model), which installs them;
// until then every record fails.
struct KxCSVSmilesConversions {
  // Clears `mol`, parses, perceives rings, aromaticity and chirality.
  bool (*toMol)(KxMolBase& mol, const std::string& text) = nullptr;
  // Canonical isomeric SMILES of a copy of `mol`.
  void (*toSmiles)(std::string& out, const KxMolBase& mol, const char* operation) = nullptr;
};
void KxSetCSVSmilesConversions(const KxCSVSmilesConversions& conversions);

// One record into `mol`. On the first call the header is read (flavor bit
// 0x1: a first line whose first field is no SMILES names the columns,
// otherwise default names and the line is read again as a record). False at
// the end of input, on a SMILES that does not parse, a refused title or SD
// pair, and when the SMILES field also carries a title (two warnings; the
// molecule is filled all the same).
bool KxReadCSVFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor);

// One molecule as one line. The first molecule of a stream fixes the
// columns (SMILES, TITLE, its SD tags in order) and, with flavor bit 0x1,
// writes them as the header line; later molecules fill the same columns.
// The title is cut at its first line break; SD values keep their lines.
void KxWriteCSVFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor, const char* operation);

// Column names from the first line, as KxReadCSVFile takes them; true when
// the list is not empty.
bool KxReadCSVHeader(kxmolistream& in, std::vector<std::string>& header, unsigned int flavor);

// The next line as fields, "|"-parts joined with line feeds; false at the
// end of input or when the line gives no field.
bool KxReadCSVLine(kxmolistream& in, std::vector<std::string>& fields);
bool KxTokenizeCSVLine(std::vector<std::string>& fields, const std::string& line, bool isCSV);

// Whether the first blank-separated word of `field` is a "|...|" word
// (`quoted`: the field begins with a double quote, which is passed over).
bool KxIsCSVPipeWord(const std::string& field, bool quoted);

// "SMILES", "TITLE" and the tag of every SD pair of `mol`, in order.
void KxMakeCSVHeader(std::vector<std::string>& header, const KxMolBase& mol);
// The names as a row when flavor bit 0x1 is set; each cut at its first line
// break.
void KxWriteCSVHeader(kxmolostream& out, const std::vector<std::string>& header, unsigned int flavor);
// The values joined with commas and a line feed. A multi-line value becomes
// its non-empty lines joined with "|"; a value holding "|" or beginning
// with a single quote is single-quoted, so it reads back whole.
void KxWriteCSVRow(kxmolostream& out, const std::vector<std::string>& values);

}  // namespace KxChem
