// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ADX logs (.adx), the XML form of ADIF, read with expat in one pass over
// the input's blocks: memory stays within a block, expat's buffer for the
// token being read (at most kAdxMaxToken bytes) and the few values of the
// record being read.
//
// The form, as the ADIF format defines it and loggers export it:
//     <?xml version="1.0" encoding="UTF-8"?>
//     <ADX>
//       <HEADER><ADIF_VER>3.1.4</ADIF_VER></HEADER>
//       <RECORDS>
//         <RECORD>
//           <CALL>DL1ABC</CALL> <QSO_DATE>20240302</QSO_DATE>
//           <TIME_ON>1412</TIME_ON> <GRIDSQUARE>JO62QM</GRIDSQUARE>
//         </RECORD>
//       </RECORDS>
//     </ADX>
//  - Each RECORD element (outside another) is one QSO; its child elements
//    are its fields, named as in ADIF (any case); a caller asks for fields
//    by name as of the tagged form (stations/adif_reader.hpp), and the
//    station reader reads the same fields of both. APP and USERDEF fields
//    and the HEADER are skipped.
//  - Encodings: what expat reads (UTF-8, UTF-16, ISO-8859-1, US-ASCII)
//    and Windows-1252. A document whose declaration says UTF-16 but whose
//    bytes are not (it was decoded to UTF-8 before, files/utf16_source)
//    is read as UTF-8.
//  - No entity is declared and no DTD read: a document that declares an
//    entity is refused there (an error; records before it count).
// Problems are placed by the line of the record's start tag:
//  - a field given twice in a record: the first counts, a warning;
//  - XML that is not well formed, a token longer than kAdxMaxToken bytes,
//    elements nested deeper than kAdxMaxDepth: one error at its line and
//    column, and nothing after it is read; a record open there is skipped.

#include <cstddef>

#include "stations/adif_reader.hpp"
#include "stations/station_source.hpp"
#include "files/byte_source.hpp"

namespace vistrum {

// The longest markup token (a tag with its attributes, a comment, a
// declaration) expat is left to hold.
constexpr std::size_t kAdxMaxToken = std::size_t{1} << 20;
// The deepest nesting of elements read.
constexpr std::size_t kAdxMaxDepth = 32;

// Reads the ADX log from `source` to its end, handing each record's
// values of `fields` (AdifRecord: its place is the line of its start tag)
// and each problem to `sink`. `records` counts the RECORD elements begun;
// `read` fails when the source does.
AdifReadSummary ReadAdxRecords(ByteSource& source, const AdifFieldSet& fields, AdifRecordSink& sink);

// The station reader of ReadAdifLog over the records of an ADX log.
ReaderSummary ReadAdxLog(ByteSource& source, StationSink& sink);

}  // namespace vistrum
