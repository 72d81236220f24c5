/*
 * Converts the signature files between their stored records and "name<TAB>pattern" source lines,
 * and checks each signature. FromLine unescapes both fields, and FromRecord unscrambles a record.
 * Both keep each text's length, so a length over capacity is still seen. CheckItem reports an
 * empty or overlong name and an overlong pattern. CheckPattern then reports pattern problems first
 * as the loader meets them, then as the engine judges the whole pattern. HeaderRecord and Record
 * build scrambled records through MakeRecord, and Dump writes items back as source lines.
 */
#include "qrxdata_sigs.h"

#include "pattern.h"

const std::size_t TSignatureFormat::kRecordSize = kSignatureRecordSize;
// CheckList reports a pattern repeating an earlier one, compared without regard to ASCII case, and
// the first signature past kMaxStoredSignatures.
const TListRules TSignatureFormat::kListRules{"pattern", "signature", kMaxStoredSignatures,
                                              ", the rest would be dropped"};

namespace {

constexpr char kHeaderName[] = "Quorvex signatures";

// The units of `pattern` that the engine finds meaningless (a wildcard pair such as "G?").
void ReportMeaninglessUnits(const TLocation& where, std::string_view pattern, TDiagnostics& diagnostics) {
  // The pattern is parsed two characters at a time, each unit on its own. At i = 2 the unit is
  // reported as unit 2. The last character of an odd length is skipped, since it is reported
  // already.
  for (std::size_t i = 0; i + 1 < pattern.size(); i += 2) {
    const std::string_view unit = pattern.substr(i, 2);
    if (QrxEngine::ParsePattern(unit).Status == QrxEngine::TPatternStatus::BadUnit) {
      diagnostics.Error(where, "unit ", i / 2 + 1, " ", Quoted(unit),
                        " means nothing to the engine: it ignores the signature");
    }
  }
}

// What the program's loader stops at, then what makes the engine ignore the signature.
void CheckPattern(const TLocation& where, const std::string& pattern, TDiagnostics& diagnostics) {
  if (pattern.size() % 2 != 0) {
    diagnostics.Error(where, "pattern of odd length: its last character ", Quoted(pattern.substr(pattern.size() - 1)),
                      " belongs to no unit");
  }
  // A unit that is not a hex pair stops the loader, so the engine's verdict on the whole pattern
  // is skipped then.
  bool loaderStops = false;
  ForEachCheckedUnit(pattern, [&](std::size_t number, std::string_view unit) {
    if (IsHexPair(unit)) return;
    loaderStops = true;
    diagnostics.Error(where, "unit ", number, " ", Quoted(unit),
                      " is not two hexadecimal digits (the program stops loading at '$", unit, "')");
  });
  if (loaderStops) return;
  // The whole pattern is judged once, and only BadUnit needs a unit-by-unit pass to name the
  // culprits.
  switch (QrxEngine::ParsePattern(pattern).Status) {
    case QrxEngine::TPatternStatus::Empty:
      diagnostics.Error(where, "no byte to look for: the engine ignores the signature");
      break;
    case QrxEngine::TPatternStatus::NoAnchor:
      diagnostics.Error(where, "no piece between gaps holds two exact bytes: the engine ignores the signature");
      break;
    case QrxEngine::TPatternStatus::BadUnit: ReportMeaninglessUnits(where, pattern, diagnostics); break;
    case QrxEngine::TPatternStatus::Ok:
    case QrxEngine::TPatternStatus::TooLong: break;  // the length is reported on its own
  }
}

TSignatureEntry MakeRecord(std::string_view name, std::string_view pattern) {
  TSignatureEntry record = MakeSignatureEntry(name, pattern);
  // The record is scrambled after it is built from name and pattern.
  ScrambleSignatureRecord(record);
  return record;
}

}  // namespace

void TSignatureFormat::CheckItem(const TItem& item, TDiagnostics& diagnostics) {
  if (item.NameLength == 0) diagnostics.Error(item.Where, "empty name");
  CheckTextLength(item.Where, "name", item.NameLength, decltype(TSignatureEntry::Name)::Capacity, diagnostics);
  CheckTextLength(item.Where, "pattern", item.PatternLength, decltype(TSignatureEntry::Pattern)::Capacity, diagnostics);
  // The pattern is checked even when it is too long, so its unit problems are still reported.
  CheckPattern(item.Where, item.Pattern, diagnostics);
}

std::optional<TSignatureItem> TSignatureFormat::FromLine(const TSourceLine& line, TDiagnostics& diagnostics) {
  if (line.Fields.size() != 2) {
    diagnostics.Error(line.Where, "expected a name, a tab and a pattern");
    return std::nullopt;
  }
  // Field sizes are checked first, so UnescapeFields never asks for a field the line lacks.
  const auto texts = UnescapeFields(line, 2, diagnostics);
  if (!texts) return std::nullopt;
  const std::string& name = (*texts)[0];
  const std::string& pattern = (*texts)[1];
  return TItem{line.Where, name, pattern, name.size(), pattern.size()};
}

TSignatureItem TSignatureFormat::FromRecord(const TLocation& where, TRecord& record) {
  // Both lengths are taken before the record is unscrambled.
  const std::size_t nameLength = record.Name.Length;  // as stored: may be over the capacity
  const std::size_t patternLength = record.Pattern.Length;
  UnscrambleSignatureRecord(record);
  return {where, record.Name.Str(), record.Pattern.Str(), nameLength, patternLength};
}

// The header holds only a name; its pattern is empty.
TSignatureEntry TSignatureFormat::HeaderRecord() { return MakeRecord(kHeaderName, ""); }

TSignatureEntry TSignatureFormat::Record(const TItem& item) { return MakeRecord(item.Name, item.Pattern); }

void TSignatureFormat::Dump(const std::vector<TItem>& items, const std::string& file, std::ostream& out) {
  out << "# " << file << ": " << items.size() << " signatures\n# name\tpattern\n";
  // The name is escaped as a first field, so a name opening with '#' is not read back as a
  // comment.
  for (const TItem& item : items) out << Escape(item.Name, true) << '\t' << Escape(item.Pattern, false) << '\n';
}
