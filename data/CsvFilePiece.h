#ifndef SHOALMARK_DATA_CSVFILEPIECE_H
#define SHOALMARK_DATA_CSVFILEPIECE_H

#include "data/CsvFieldScanner.h"
#include "data/CsvInput.h"
#include "data/CsvRowParser.h"
#include "data/CsvRows.h"
#include "data/FilePieces.h"

// The rows of a piece of a CSV file, read on its own thread as the whole
// file's rows are: with the delimiter, decimal mark, column names and roles
// the first rows gave. A piece at fault is only marked failed; the reading
// on one thread from there names the fault.
class CsvFilePiece : public FilePieces::Piece
{
public:
  CsvFilePiece(const CsvFieldScanner& whole, const CsvRowParser::Roles& roles);

  void Parse(char* begin, char* end) override;
  void Place() override;

  CsvRows rows;
  bool failed = false;
  // The line ends the piece passed.
  long long lines = 0;
  // Where Place puts the piece's values (CsvRows::Take says), and how many.
  float* into = nullptr;
  long long placed = 0;

private:
  CsvInput input{nullptr, 0};
  CsvFieldScanner fields;
  CsvRowParser parser;
  const CsvRowParser::Roles& roles;
};

#endif
