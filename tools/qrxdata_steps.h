#pragma once
// The steps every data format takes the same way; a format (TSignatureFormat, TBhoFormat) gives
// what is its own: an item from a source line or a record, an item's checks, the list's rules,
// the records written.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "qrxdata_records.h"
#include "qrxdata_text.h"

template <typename TFormat>
bool ReadSource(const std::string& path, std::vector<typename TFormat::TItem>& items, TDiagnostics& diagnostics) {
  const auto lines = ReadSourceLines(path, diagnostics);
  if (!lines) return false;
  for (const TSourceLine& line : *lines) {
    if (auto item = TFormat::FromLine(line, diagnostics)) items.push_back(std::move(*item));
  }
  return true;
}

template <typename TFormat>
bool ReadData(const std::string& path, std::vector<typename TFormat::TItem>& items, TDiagnostics& diagnostics) {
  typename TFormat::TRecord record;
  const auto take = [&](const TLocation& where) { items.push_back(TFormat::FromRecord(where, record)); };
  return ReadDataRecords(path, &record, sizeof record, take, diagnostics);
}

template <typename TFormat>
void CheckItems(const std::vector<typename TFormat::TItem>& items, TDiagnostics& diagnostics) {
  for (const auto& item : items) TFormat::CheckItem(item, diagnostics);
  CheckList(items, TFormat::kListRules, TFormat::Identity, diagnostics);
}

template <typename TFormat>
void WriteItems(const std::vector<typename TFormat::TItem>& items, std::ostream& out) {
  WriteRecord(TFormat::HeaderRecord(), out);
  for (const auto& item : items) WriteRecord(TFormat::Record(item), out);
}
