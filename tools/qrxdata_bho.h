#pragma once
// The database qrx_bhotb.dat and its readable source:
// "kind<TAB>CLSID<TAB>info<TAB>display name", optionally "<TAB>spare" as two hex digits.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "qrxdata_records.h"
#include "qrxdata_text.h"
#include "tn_bho_file.h"

struct TBhoItem {
  TLocation Where;
  std::string Kind;  // one character when well formed
  std::string Clsid;
  std::string Info;
  std::string DisplayName;
  std::size_t ClsidLength = 0;  // as written or stored: may be over the capacity
  std::size_t InfoLength = 0;
  std::size_t DisplayNameLength = 0;
  std::uint8_t Spare = 0;
};

// The steps all formats share are qrxdata.cpp's; these are the database's own.
struct TBhoFormat {
  using TItem = TBhoItem;
  using TRecord = TBhoEntry;
  static constexpr const char* kNoun = "entries";
  static constexpr bool kFilesCombine = false;  // one database; several files are checked one by one
  static const std::size_t kRecordSize;
  static const TListRules kListRules;

  // An item from a source line; nothing when the line is malformed (reported).
  static std::optional<TItem> FromLine(const TSourceLine& line, TDiagnostics& diagnostics);
  static TItem FromRecord(const TLocation& where, TRecord& record);
  static void CheckItem(const TItem& item, TDiagnostics& diagnostics);
  static std::string Identity(const TItem& item) { return item.Clsid; }
  static TRecord HeaderRecord();
  static TRecord Record(const TItem& item);
  static void Dump(const std::vector<TItem>& items, const std::string& file, std::ostream& out);
};
