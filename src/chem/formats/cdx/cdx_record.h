#pragma once
// ChemDraw CDX documents as records: cutting the next document out of a byte
// stream without interpreting it, and finding a document's name (the
// molecule title) in such a record.
//
// A document is the 28-byte header ("VjCD", version, byte-order mark,
// reserved bytes), then tagged items: a UINT16 tag; 0x0000 closes the open
// object; a tag with bit 15 set opens an object and is followed by a UINT32
// id; any other tag is a property with a UINT16 length (0xFFFF: a UINT32
// length follows) and that many value bytes. All little-endian.
#include <string>

#include "system/byte_stream.h"

namespace KxChem {

// The next document as a new string that the caller deletes, or null at
// the end of the input (also when only padding remains: zero bytes, white space): the
// bytes from its header up to the next header (its magic number), as the
// reader frames documents, so that a document damaged in its objects or
// lengths never takes the documents after it; it is the parse of the record
// that fails. `carried` holds the first bytes of a header that crossed the
// end of the stream's buffer from one call to the next: empty at the start
// of a stream, then kept by the caller. Memory grows only with the bytes that
// arrive.
std::string* KxReadCDXRecordText(KxPlatform::kxistream& in, std::string& carried);

// The name property (0x0008) of the document on `in` (a record text) into
// `title`; a later name replaces an earlier one. False when the header is
// missing or wrong ("CDX file header truncated!", "Incorrect CDX file magic
// number"); a version other than "0100" warns "Unrecognized CDX file version
// number\n" and reads on. Otherwise true, also when the document is cut
// short (the read warning, then the name found so far).
bool KxReadCDXTitle(KxPlatform::kxistream& in, std::string& title);

}  // namespace KxChem
