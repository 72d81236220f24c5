#pragma once
// Signature files (QRX_SIG.DAT, QRX_SIG2.DAT) and their readable source: "name<TAB>pattern".
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "qrxdata_records.h"
#include "qrxdata_text.h"
#include "tns_signature_file.h"

struct TSignatureItem {
  TLocation Where;
  std::string Name;               // as the program sees it
  std::string Pattern;            // as the program sees it
  std::size_t NameLength = 0;     // as written or stored: may be over the capacity
  std::size_t PatternLength = 0;  // likewise
};

// The steps all formats share are qrxdata.cpp's; these are the signature files' own.
struct TSignatureFormat {
  using TItem = TSignatureItem;
  using TRecord = TSignatureEntry;
  static constexpr const char* kNoun = "signatures";
  static constexpr bool kFilesCombine = true;  // QRX_SIG.DAT and QRX_SIG2.DAT fill one table
  static const std::size_t kRecordSize;
  static const TListRules kListRules;

  // An item from a source line; nothing when the line is malformed (reported).
  static std::optional<TItem> FromLine(const TSourceLine& line, TDiagnostics& diagnostics);
  static TItem FromRecord(const TLocation& where, TRecord& record);
  // Everything the program would reject, cut, drop or pass to an engine that ignores it.
  static void CheckItem(const TItem& item, TDiagnostics& diagnostics);
  static std::string Identity(const TItem& item) { return item.Pattern; }
  static TRecord HeaderRecord();
  static TRecord Record(const TItem& item);
  static void Dump(const std::vector<TItem>& items, const std::string& file, std::ostream& out);
};
