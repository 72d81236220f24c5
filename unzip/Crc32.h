#pragma once
// CRC-32 of ZIP (reflected polynomial 0xEDB88320). The running value starts at 0xFFFFFFFF
// and is complemented at the end.
#include <cstddef>
#include <cstdint>

// The fastest way this processor has: folding by carry-less multiplication where there is
// one and the data is long enough, the tables otherwise.
uint32_t Crc32Update(uint32_t running, const uint8_t* data, size_t count);

inline uint32_t Crc32Of(const void* data, size_t count) {
  return ~Crc32Update(0xFFFFFFFFu, static_cast<const uint8_t*>(data), count);
}

// The two ways, each on its own: the tables (slice by 16) run anywhere and are the reference;
// the folding runs only where Crc32FoldingAvailable() is true.
uint32_t Crc32UpdateTables(uint32_t running, const uint8_t* data, size_t count);
uint32_t Crc32UpdateFolding(uint32_t running, const uint8_t* data, size_t count);
bool Crc32FoldingAvailable();
