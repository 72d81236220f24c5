// The exported face of the engine: a thin layer over TMatcher. No exception leaves it.
#include "tn_sscan.h"

#include <memory>
#include <mutex>
#include <string>

#include "matcher.h"

namespace {

using QrxEngine::TMatcher;
using QrxEngine::TScanStatus;

// initscan runs on one thread before scans start, but a lock costs nothing next to a file
// and keeps a late initscan from pulling the set out from under a running scan.
std::mutex MatcherLock;
std::shared_ptr<const TMatcher> LoadedMatcher;

std::shared_ptr<const TMatcher> CurrentMatcher() {
  std::lock_guard<std::mutex> hold(MatcherLock);
  return LoadedMatcher;
}

void SetMatcher(std::shared_ptr<const TMatcher> matcher) {
  std::lock_guard<std::mutex> hold(MatcherLock);
  LoadedMatcher = std::move(matcher);
}

void WriteResult(TScanFileResult* result, bool found, std::string_view name) {
  result->Found = found ? 1 : 0;
  result->FoundName.Assign(found ? name : std::string_view());
}

int32_t ScanCode(TScanStatus status) {
  switch (status) {
    case TScanStatus::Clean: return TN_SCAN_CLEAN;
    case TScanStatus::Infected: return TN_SCAN_INFECTED;
    case TScanStatus::CannotOpen:
    case TScanStatus::NotAFile: return TN_SCAN_CANNOT_OPEN;
    case TScanStatus::ReadError: return TN_SCAN_READ_ERROR;
  }
  return TN_SCAN_INTERNAL_ERROR;
}

}  // namespace

extern "C" int32_t TN_SSCAN_CALL initscan(const void* table, int32_t count) {
  SetMatcher(nullptr);
  if (count < 0 || (count > 0 && table == nullptr)) return TN_INIT_BAD_ARGUMENT;
  try {
    SetMatcher(TMatcher::FromTable(static_cast<const TSignatureEntry*>(table), static_cast<std::size_t>(count)));
    return TN_INIT_OK;
  } catch (...) {
    return TN_INIT_INTERNAL_ERROR;
  }
}

extern "C" int32_t TN_SSCAN_CALL scanfileutf8(const char* path, TScanFileResult* result) {
  if (path == nullptr || *path == '\0' || result == nullptr) return TN_SCAN_BAD_ARGUMENT;
  const std::shared_ptr<const TMatcher> matcher = CurrentMatcher();
  if (!matcher) return TN_SCAN_NOT_INITIALISED;
  try {
    const QrxEngine::TScanResult scan = matcher->ScanFile(path);
    const int32_t code = ScanCode(scan.Status);
    if (code == TN_SCAN_CLEAN || code == TN_SCAN_INFECTED) {
      WriteResult(result, code == TN_SCAN_INFECTED, code == TN_SCAN_INFECTED ? matcher->Name(scan.Slot) : "");
    }
    return code;
  } catch (...) {
    return TN_SCAN_INTERNAL_ERROR;
  }
}

// The path in UTF-8, then the same scan: an empty path stays empty and is refused there.
extern "C" int32_t TN_SSCAN_CALL scanfile(const char* path, TScanFileResult* result) {
  if (path == nullptr) return TN_SCAN_BAD_ARGUMENT;
  try {
    return scanfileutf8(QrxEngine::PathFromAnsi(path).c_str(), result);
  } catch (...) {
    return TN_SCAN_INTERNAL_ERROR;
  }
}
