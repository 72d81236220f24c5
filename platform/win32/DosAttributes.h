#pragma once
// The MS-DOS attribute byte as the system takes it: the four bits a file may be given, or
// "normal" when none is set (0 would mean "leave them as they are").
#include <windows.h>

#include <cstdint>

namespace QrxPlatform {

inline DWORD SystemAttributes(uint32_t dosAttributes) {
  constexpr DWORD kSettable =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD wanted = dosAttributes & kSettable;
  return wanted ? wanted : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace QrxPlatform
