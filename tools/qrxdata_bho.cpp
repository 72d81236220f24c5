/*
 * Converts the browser-helper-object and toolbar database between its stored records and its
 * tab-separated source lines, and checks its entries. FromLine unescapes a line's four text fields
 * and an optional hex spare byte into a TBhoItem, and FromRecord decodes a stored record into the
 * same item. Both keep each text's length apart from its text, so CheckItem can report a length
 * over the field's capacity. HeaderRecord and Record build encoded records through MakeRecord.
 * Dump writes items back in the source form that FromLine reads.
 */
#include "qrxdata_bho.h"

#include <cstdio>
#include <optional>

#include "tns_signature_file.h"

const std::size_t TBhoFormat::kRecordSize = kBhoRecordSize;
// CheckList uses these rules to report a CLSID that repeats an earlier one, compared without
// regard to ASCII case, and the first entry past kBhoSlots.
const TListRules TBhoFormat::kListRules{"CLSID", "entry", kBhoSlots, " and the program refuses the file"};

namespace {

constexpr char kHeaderInfo[] = "Quorvex browser helper object and toolbar database";

// The form of the subkey names of HKEY_CLASSES_ROOT\CLSID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
bool IsClassIdentifier(const std::string& text) {
  // Each 'H' needs a hex digit and every other character must match exactly, so only 38-character
  // texts can pass.
  constexpr std::string_view kForm = "{HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH}";
  if (text.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    if (kForm[i] == 'H' ? !IsHexDigit(text[i]) : text[i] != kForm[i]) return false;
  }
  return true;
}

// IsHexPair is checked first, so stoi only sees two hex digits: "7f" gives 127.
std::optional<std::uint8_t> ParseSpare(const std::string& field) {
  if (!IsHexPair(field)) return std::nullopt;
  return static_cast<std::uint8_t>(std::stoi(field, nullptr, 16));
}

TBhoEntry MakeRecord(char kind, std::string_view clsid, std::string_view info, std::string_view displayName,
                     std::uint8_t spare) {
  TBhoEntry record;
  record.Kind = kind;
  record.Spare = spare;
  record.Clsid.Assign(clsid);
  record.Info.Assign(info);
  record.DisplayName.Assign(displayName);
  // The record is encoded last, after every field is assigned.
  EncodeBhoRecord(record);
  return record;
}

}  // namespace

std::optional<TBhoItem> TBhoFormat::FromLine(const TSourceLine& line, TDiagnostics& diagnostics) {
  if (line.Fields.size() != 4 && line.Fields.size() != 5) {
    diagnostics.Error(line.Where,
                      "expected kind, CLSID, info and display name separated by tabs, and an optional spare byte");
    return std::nullopt;
  }
  // An escape error and a spare-byte error on the same line are both reported before the line is
  // dropped.
  const auto texts = UnescapeFields(line, 4, diagnostics);
  // A missing fifth field means a spare byte of 0.
  std::optional<std::uint8_t> spare = 0;
  if (line.Fields.size() == 5 && !(spare = ParseSpare(line.Fields[4]))) {
    diagnostics.Error(line.Where, "spare byte ", Quoted(line.Fields[4]), " is not two hexadecimal digits");
  }
  if (!texts || !spare) return std::nullopt;
  const std::string& clsid = (*texts)[1];
  const std::string& info = (*texts)[2];
  const std::string& displayName = (*texts)[3];
  // Lengths are those of the unescaped texts, so "\x41" counts as one character.
  return TItem{line.Where,  (*texts)[0],        clsid, info, displayName, clsid.size(),
               info.size(), displayName.size(), *spare};
}

TBhoItem TBhoFormat::FromRecord(const TLocation& where, TRecord& record) {
  const std::size_t clsidLength = record.Clsid.Length;  // as stored: may be over the capacity
  DecodeBhoRecord(record);
  return {where,       std::string{record.Kind}, record.Clsid.Str(),        record.Info.Str(), record.DisplayName.Str(),
          clsidLength, record.Info.Length,       record.DisplayName.Length, record.Spare};
}

void TBhoFormat::CheckItem(const TItem& item, TDiagnostics& diagnostics) {
  if (item.Kind != std::string{kToolbarKind} && item.Kind != std::string{SpywareKind}) {
    diagnostics.Error(item.Where, "kind ", Quoted(item.Kind), " is neither T (toolbar) nor S (spyware)");
  }
  CheckTextLength(item.Where, "CLSID", item.ClsidLength, decltype(TBhoEntry::Clsid)::Capacity, diagnostics);
  // The form is checked only when the length fits, so an overlong CLSID gets one error rather than
  // two.
  if (item.ClsidLength <= decltype(TBhoEntry::Clsid)::Capacity && !IsClassIdentifier(item.Clsid)) {
    diagnostics.Error(item.Where, "CLSID ", Quoted(item.Clsid),
                      " is not of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
  }
  CheckTextLength(item.Where, "info", item.InfoLength, decltype(TBhoEntry::Info)::Capacity, diagnostics);
  // Only the display name must be non-empty; info may be empty.
  if (item.DisplayNameLength == 0) diagnostics.Error(item.Where, "empty display name");
  CheckTextLength(item.Where, "display name", item.DisplayNameLength, decltype(TBhoEntry::DisplayName)::Capacity,
                  diagnostics);
}

// The header has kind 'H', empty CLSID and display name, and a spare byte of 0.
TBhoEntry TBhoFormat::HeaderRecord() { return MakeRecord('H', "", kHeaderInfo, "", 0); }

TBhoEntry TBhoFormat::Record(const TItem& item) {
  // Only the first character of Kind is stored.
  return MakeRecord(item.Kind.at(0), item.Clsid, item.Info, item.DisplayName, item.Spare);
}

void TBhoFormat::Dump(const std::vector<TItem>& items, const std::string& file, std::ostream& out) {
  // Both heading lines start with '#', so reading the dump back skips them.
  out << "# " << file << ": " << items.size() << " entries\n# kind\tCLSID\tinfo\tdisplay name[\tspare byte]\n";
  for (const TItem& item : items) {
    // Kind is escaped as a first field, so a leading '#' is not read back as a comment.
    out << Escape(item.Kind, true) << '\t' << Escape(item.Clsid, false) << '\t' << Escape(item.Info, false) << '\t'
        << Escape(item.DisplayName, false);
    // A zero spare byte is left out, which FromLine reads back as 0, so the dump round-trips.
    if (item.Spare != 0) {
      char spare[3];
      // The buffer holds two uppercase digits and the terminator: 10 prints as "0A".
      std::snprintf(spare, sizeof spare, "%02X", item.Spare);
      out << '\t' << spare;
    }
    out << '\n';
  }
}
