// Method 8: deflate (RFC 1951), and method 9: Deflate64, the same format with a 64 KiB window,
// length code 285 meaning 3 to 65538 (16 extra bits) and distance codes 30 and 31 reaching
// 32769 to 65536 (14 extra bits). Both are one decoder over a format description.
//
// Codes are decoded through lookup tables indexed by the next bits of the stream (least
// significant first): a main table of 2^mainBits entries, and for codes longer than that a
// subtable reached through the main entry. Each entry packs what the symbol means:
//   bits 0-7    bits to consume for this entry: the code's own and, for a length or a
//               distance, its extra bits (for a subtable link: the main table's bits)
//   bits 8-11   the code's own bits (for a subtable link: the subtable's index bits)
//   bits 12-15  flags: literal, end of block, subtable link, invalid
//   bits 16-31  literal byte, length or distance base, or the subtable's start
// A length or a distance is taken with its extra bits in one step: the extra bits are what
// lies above the code's own bits in the bits taken.
//
// The content is built in a buffer that holds the window (the last 32 or 64 KiB, which
// matches reach into) followed by a chunk four windows long. When the chunk is full it is
// written out and its last window moves to the front, so a match never wraps. Bytes before the
// member's first one read as zeros: the window is zero-filled the first time a match reaches
// there, not for every member.
//
// A fast loop decodes while at least 16 input bytes remain in the input's buffer and a longest
// deflate match fits in the chunk; it checks nothing else per symbol, and copies matches in
// 8-byte words that may run past the match's end into the buffer's slack (Deflate64's longer
// matches go through the careful copy). Near the input's edge one symbol at a time goes
// through the careful path, which pulls bytes through the input's bit reader (and so may
// reach the filler past the data).
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "Decoders.h"
#include "UnzipTypes.h"

namespace {

constexpr uint32_t kFlagLiteral = 1u << 12;
constexpr uint32_t kFlagEndOfBlock = 1u << 13;
constexpr uint32_t kFlagSubtable = 1u << 14;
constexpr uint32_t kFlagInvalid = 1u << 15;

// What a symbol means, before its code is known: value, flags and extra bits.
constexpr uint32_t MakeMeaning(uint32_t value, uint32_t extraBits, uint32_t flags) {
  return value << 16 | flags | extraBits;
}
// The table entry of a meaning reached by a code of `codeBits` bits.
constexpr uint32_t MakeEntry(uint32_t meaning, uint32_t codeBits) { return (meaning + codeBits) | codeBits << 8; }
uint32_t EntryBits(uint32_t entry) { return entry & 0xFF; }
uint32_t EntryCodeBits(uint32_t entry) { return (entry >> 8) & 0xF; }
uint32_t EntryValue(uint32_t entry) { return entry >> 16; }
uint64_t LowBits(unsigned n) { return (uint64_t(1) << n) - 1; }
// The extra bits of a length or distance entry, from the bits as they were before it was taken.
uint32_t EntryExtraValue(uint32_t entry, uint64_t bitsBefore) {
  return static_cast<uint32_t>((bitsBefore & LowBits(EntryBits(entry))) >> EntryCodeBits(entry));
}

constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kLitLenMainBits = 11;
constexpr unsigned kDistanceMainBits = 8;
constexpr unsigned kCodeLengthMainBits = 7;
constexpr unsigned kMaxLitLenCodes = 288;
constexpr unsigned kMaxDistanceCodes = 32;
// Room for the main table and, in the worst case, one widest subtable per long code.
constexpr size_t kLitLenTableSize =
    (1u << kLitLenMainBits) + kMaxLitLenCodes * (1u << (kMaxCodeBits - kLitLenMainBits));
constexpr size_t kDistanceTableSize =
    (1u << kDistanceMainBits) + kMaxDistanceCodes * (1u << (kMaxCodeBits - kDistanceMainBits));

constexpr uint32_t kMaxMatch = 258;

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length codes 286 and 287 take part in the code but are invalid; so do distance codes 30
// and 31 in deflate.
uint32_t LitLenMeaning(unsigned symbol) {
  if (symbol < 256) return MakeMeaning(symbol, 0, kFlagLiteral);
  if (symbol == 256) return MakeMeaning(0, 0, kFlagEndOfBlock);
  if (symbol < 286) return MakeMeaning(kLengthBase[symbol - 257], kLengthExtra[symbol - 257], 0);
  return MakeMeaning(0, 0, kFlagInvalid);
}
uint32_t DistanceMeaning(unsigned symbol) {
  return symbol < 30 ? MakeMeaning(kDistanceBase[symbol], kDistanceExtra[symbol], 0) : MakeMeaning(0, 0, kFlagInvalid);
}
uint32_t CodeLengthMeaning(unsigned symbol) { return MakeMeaning(symbol, 0, 0); }

uint32_t LitLenMeaning64(unsigned symbol) { return symbol == 285 ? MakeMeaning(3, 16, 0) : LitLenMeaning(symbol); }
uint32_t DistanceMeaning64(unsigned symbol) {
  if (symbol == 30) return MakeMeaning(32769, 14, 0);
  if (symbol == 31) return MakeMeaning(49153, 14, 0);
  return DistanceMeaning(symbol);
}

// What sets the two methods apart. LengthBits: the most bits a length code takes with its
// extra bits; DistanceBits: the same for a distance.
struct TDeflate {
  static constexpr uint32_t kWindowSize = 32768;
  static constexpr unsigned kLengthBits = 15 + 5;
  static constexpr unsigned kDistanceBits = 15 + 13;
  static constexpr bool kLongMatches = false;
  static constexpr auto kLitLen = LitLenMeaning;
  static constexpr auto kDistance = DistanceMeaning;
};
struct TDeflate64 {
  static constexpr uint32_t kWindowSize = 65536;
  static constexpr unsigned kLengthBits = 15 + 16;
  static constexpr unsigned kDistanceBits = 15 + 14;
  static constexpr bool kLongMatches = true;
  static constexpr auto kLitLen = LitLenMeaning64;
  static constexpr auto kDistance = DistanceMeaning64;
};

enum class TCodeShape { Complete, Incomplete, Oversubscribed };

constexpr std::array<uint8_t, 256> kReversedBytes = [] {
  std::array<uint8_t, 256> reversed{};
  for (unsigned byte = 0; byte < 256; ++byte)
    for (unsigned bit = 0; bit < 8; ++bit)
      if (byte & (1u << bit)) reversed[byte] |= static_cast<uint8_t>(0x80u >> bit);
  return reversed;
}();

// A code of `length` bits as the stream gives it: first bit lowest.
uint32_t ReverseBits(uint32_t code, unsigned length) {
  return (uint32_t(kReversedBytes[code & 0xFF]) << 8 | kReversedBytes[code >> 8]) >> (16 - length);
}

// Builds the canonical code of RFC 1951 from its code lengths. Slots no code reaches stay
// invalid, so an incomplete code can be used and fails only on a missing symbol.
//
// Codes are assigned in canonical order (by length, then symbol). The main table grows by
// doubling: the table of codes up to L bits is that of codes up to L - 1 bits twice over (a
// shorter code repeats every 2^length entries), plus one entry per code of L bits. Longer
// codes go to subtables of (longest - mainBits) index bits behind their main entry.
TCodeShape BuildTable(const uint8_t* lengths, unsigned count, uint32_t (*meaning)(unsigned), unsigned mainBits,
                      uint32_t* table) {
  unsigned lengthCount[kMaxCodeBits + 1] = {};
  for (unsigned i = 0; i < count; ++i) ++lengthCount[lengths[i]];
  lengthCount[0] = 0;
  int left = 1;
  unsigned longest = 0;
  for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
    left = left * 2 - static_cast<int>(lengthCount[bits]);
    if (left < 0) return TCodeShape::Oversubscribed;
    if (lengthCount[bits]) longest = bits;
  }
  unsigned next[kMaxCodeBits + 2] = {};
  for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) next[bits + 1] = next[bits] + lengthCount[bits];
  uint16_t sorted[kMaxLitLenCodes];
  for (unsigned symbol = 0; symbol < count; ++symbol)
    if (lengths[symbol] != 0) sorted[next[lengths[symbol]]++] = static_cast<uint16_t>(symbol);

  const uint32_t invalid = MakeMeaning(0, 0, kFlagInvalid);
  unsigned taken = 0;
  uint32_t code = 0;
  table[0] = table[1] = invalid;
  for (unsigned bits = 1; bits <= mainBits; ++bits, code <<= 1) {
    if (bits > 1) std::memcpy(table + (1u << (bits - 1)), table, sizeof(uint32_t) << (bits - 1));
    for (unsigned n = lengthCount[bits]; n > 0; --n, ++code) {
      const unsigned symbol = sorted[taken++];
      table[ReverseBits(code, bits)] = MakeEntry(meaning(symbol), bits);
    }
  }
  if (longest <= mainBits) return left > 0 ? TCodeShape::Incomplete : TCodeShape::Complete;

  const unsigned subBits = longest - mainBits;
  uint32_t nextSubtable = 1u << mainBits;
  for (unsigned bits = mainBits + 1; bits <= longest; ++bits, code <<= 1) {
    for (unsigned n = lengthCount[bits]; n > 0; --n, ++code) {
      const uint32_t reversed = ReverseBits(code, bits);
      uint32_t& link = table[reversed & LowBits(mainBits)];
      if (!(link & kFlagSubtable)) {
        link = MakeMeaning(nextSubtable, mainBits, kFlagSubtable) | subBits << 8;
        // A complete code covers each subtable whole; an incomplete one may leave holes.
        if (left > 0) std::fill_n(table + nextSubtable, 1u << subBits, invalid);
        nextSubtable += 1u << subBits;
      }
      const unsigned rest = bits - mainBits;
      const uint32_t entry = MakeEntry(meaning(sorted[taken++]), rest);
      uint32_t* subtable = table + EntryValue(link);
      for (uint32_t i = reversed >> mainBits; i < (1u << subBits); i += 1u << rest) subtable[i] = entry;
    }
  }
  return left > 0 ? TCodeShape::Incomplete : TCodeShape::Complete;
}

struct TBlockCodes {
  uint32_t LitLen[kLitLenTableSize];
  uint32_t Distance[kDistanceTableSize];
};

template <class TFormat>
const TBlockCodes& FixedCodes() {
  static const std::unique_ptr<TBlockCodes> codes = [] {
    auto built = std::make_unique<TBlockCodes>();
    uint8_t lengths[kMaxLitLenCodes];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    BuildTable(lengths, kMaxLitLenCodes, TFormat::kLitLen, kLitLenMainBits, built->LitLen);
    std::memset(lengths, 5, kMaxDistanceCodes);
    BuildTable(lengths, kMaxDistanceCodes, TFormat::kDistance, kDistanceMainBits, built->Distance);
    return built;
  }();
  return *codes;
}

// ---- The content: the window, then the chunk being filled ----

template <class TFormat>
class TSlidingOutput {
 public:
  static constexpr uint32_t kWindow = TFormat::kWindowSize;
  static constexpr uint32_t kChunk = 4 * kWindow;
  // Room past the chunk for the fast loop's word copies, which may run past a match's end.
  static constexpr uint32_t kSlack = 32;
  static constexpr uint32_t kBufferSize = kWindow + kChunk + kSlack;

  TSlidingOutput(uint8_t* buffer, TContentOutput& content)
      : Pos(buffer + kWindow),
        Start(buffer),
        ValidFrom(buffer + kWindow),
        End(buffer + kWindow + kChunk),
        Content_(content) {}

  // Where the fast loop stops: two literals and a longest deflate match still fit the chunk.
  uint8_t* FastLimit() const { return End - kMaxMatch - 2; }

  // A match reaching `distance` bytes back from `at` may start before the member's first byte:
  // the window is zero there, filled once.
  void ReachBack(const uint8_t* at, uint32_t distance) {
    if (distance <= static_cast<uint32_t>(at - ValidFrom)) return;
    std::memset(Start, 0, static_cast<size_t>(ValidFrom - Start));
    ValidFrom = Start;
  }

  bool Put(uint8_t byte) {
    *Pos++ = byte;
    return Pos < End || Slide();
  }

  // Writes the chunk out and keeps its last window at the front.
  bool Slide() {
    const bool written = WriteChunk();
    std::memmove(Start, Pos - kWindow, kWindow);
    Pos = Start + kWindow;
    ValidFrom = Start;
    return written;
  }

  bool WriteChunk() { return Content_.WriteOutput(Start + kWindow, static_cast<uint32_t>(Pos - (Start + kWindow))); }

  uint8_t* Pos;
  uint8_t* const Start;
  const uint8_t* ValidFrom;  // bytes before it are not the member's (yet zero-filled)
  uint8_t* const End;

 private:
  TContentOutput& Content_;
};

// What a member's decoding works in, allocated per member and not zeroed.
template <class TFormat>
struct TInflateState {
  TBlockCodes DynamicCodes;  // filled per block
  uint8_t Buffer[TSlidingOutput<TFormat>::kBufferSize];
};

// Statuses of the block decoding besides the result codes.
constexpr int32_t kContinue = 100;
constexpr int32_t kBlockEnd = 101;

// ---- The careful path: one symbol at a time through the input's bit reader ----

// The entry of the next code, taken from the stream with its extra bits (in `extra`).
uint32_t DecodeCarefully(TPackedInput& input, const uint32_t* table, unsigned mainBits, uint32_t& extra) {
  input.NeedBits(mainBits);
  uint32_t entry = table[input.PeekBits(mainBits)];
  if (entry & kFlagSubtable) {
    input.DropBits(mainBits);
    input.NeedBits(EntryCodeBits(entry));
    entry = table[EntryValue(entry) + input.PeekBits(EntryCodeBits(entry))];
  }
  input.NeedBits(EntryBits(entry));
  extra = EntryExtraValue(entry, input.BitBuffer);
  input.DropBits(EntryBits(entry));
  return entry;
}

template <class TFormat>
bool CopyMatchCarefully(TSlidingOutput<TFormat>& output, uint32_t distance, uint32_t length) {
  output.ReachBack(output.Pos, distance);
  while (length--)
    if (!output.Put(output.Pos[-static_cast<ptrdiff_t>(distance)])) return false;
  return true;
}

template <class TFormat>
int32_t DecodeSymbolCarefully(TPackedInput& input, TSlidingOutput<TFormat>& output, const TBlockCodes& codes) {
  uint32_t extra;
  uint32_t entry = DecodeCarefully(input, codes.LitLen, kLitLenMainBits, extra);
  if (entry & kFlagLiteral) return output.Put(static_cast<uint8_t>(EntryValue(entry))) ? kContinue : UZ_WRITE_ERROR;
  if (entry & kFlagEndOfBlock) return kBlockEnd;
  if (entry & kFlagInvalid) return UZ_BAD_DATA;
  const uint32_t length = EntryValue(entry) + extra;
  entry = DecodeCarefully(input, codes.Distance, kDistanceMainBits, extra);
  if (entry & kFlagInvalid) return UZ_BAD_DATA;
  return CopyMatchCarefully(output, EntryValue(entry) + extra, length) ? kContinue : UZ_WRITE_ERROR;
}

// ---- The fast path ----

uint64_t Load64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

void Copy8(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 8); }

// A run of period d is also one of period k * d: distances under 8 are copied at the smallest
// multiple that is 8 or more, once that many bytes of the run exist.
const uint8_t kWordPeriod[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Copies a match into the buffer, in 8-byte words that may write up to 15 bytes past its end;
// the window holds `distance` bytes before `to`.
inline void CopyMatch(uint8_t* to, uint32_t distance, uint32_t length) {
  uint8_t* const end = to + length;
  const uint8_t* from = to - distance;
  if (distance < 8) {
    if (distance == 1) {  // a run of one byte
      const uint64_t run = *from * 0x0101010101010101u;
      for (; to < end; to += 8) std::memcpy(to, &run, 8);
      return;
    }
    const uint32_t period = kWordPeriod[distance];
    for (const uint8_t* first = to + std::min(length, period - distance); to < first;) *to++ = *from++;
    from = to - period;
  }
  Copy8(to, from);
  Copy8(to + 8, from + 8);
  for (to += 16, from += 16; to < end; to += 8, from += 8) Copy8(to, from);
}

// Decodes while the input buffer holds 16 bytes (two refills) and a match fits; kContinue
// when it left an edge to the careful path (or the chunk is full, or the input asked to stop).
template <class TFormat>
int32_t DecodeFast(TPackedInput& input, TSlidingOutput<TFormat>& output, const TBlockCodes& codes) {
  // Literal codes take at most 15 bits: after a refill (56 bits or more) this many codes fit
  // before the one that may be a length with its extra bits.
  constexpr unsigned kCodesPerRefill = 1 + (56 - TFormat::kLengthBits) / kMaxCodeBits;
  static_assert(kCodesPerRefill == 2 || kCodesPerRefill == 3);
  const uint8_t* in = input.InputPos;
  const uint8_t* inEnd = input.InputEnd;
  uint64_t bits = input.BitBuffer;
  unsigned count = input.BitCount;
  uint8_t* pos = output.Pos;
  uint8_t* const posLimit = output.FastLimit();
  int32_t status = kContinue;
  uint64_t bitsBefore = 0;
  // Tops the buffer up to at least 56 bits, taking whole bytes.
  auto refill = [&] {
    bits |= Load64(in) << count;
    in += (63 - count) >> 3;
    count |= 56;
  };
  auto take = [&](const uint32_t* table, unsigned mainBits) {
    uint32_t entry = table[bits & LowBits(mainBits)];
    if (entry & kFlagSubtable) {
      bits >>= mainBits;
      count -= mainBits;
      entry = table[EntryValue(entry) + (bits & LowBits(EntryCodeBits(entry)))];
    }
    bitsBefore = bits;
    bits >>= EntryBits(entry);
    count -= EntryBits(entry);
    return entry;
  };
  for (;;) {
    if (inEnd - in < 16) {
      if (input.Aborted || !input.ExtendBlock()) break;
      inEnd = input.InputEnd;
      continue;
    }
    if (pos > posLimit) break;
    refill();
    uint32_t entry = take(codes.LitLen, kLitLenMainBits);
    if (entry & kFlagLiteral) {
      *pos++ = static_cast<uint8_t>(EntryValue(entry));
      entry = take(codes.LitLen, kLitLenMainBits);
      if (kCodesPerRefill > 2 && (entry & kFlagLiteral)) {
        *pos++ = static_cast<uint8_t>(EntryValue(entry));
        entry = take(codes.LitLen, kLitLenMainBits);
      }
      if (entry & kFlagLiteral) {
        *pos++ = static_cast<uint8_t>(EntryValue(entry));
        continue;
      }
    }
    if (entry & (kFlagEndOfBlock | kFlagInvalid)) {
      status = (entry & kFlagEndOfBlock) ? kBlockEnd : UZ_BAD_DATA;
      break;
    }
    const uint32_t length = EntryValue(entry) + EntryExtraValue(entry, bitsBefore);
    if (count < TFormat::kDistanceBits) refill();
    entry = take(codes.Distance, kDistanceMainBits);
    if (entry & kFlagInvalid) {
      status = UZ_BAD_DATA;
      break;
    }
    const uint32_t distance = EntryValue(entry) + EntryExtraValue(entry, bitsBefore);
    output.ReachBack(pos, distance);
    if (TFormat::kLongMatches && length > kMaxMatch) {  // Deflate64's length code 285: may pass the chunk
      output.Pos = pos;
      if (!CopyMatchCarefully(output, distance, length)) {
        status = UZ_WRITE_ERROR;
        break;
      }
      pos = output.Pos;
      continue;
    }
    CopyMatch(pos, distance, length);
    pos += length;
  }
  // Bits above count belong to bytes not yet taken; the bit reader wants them clear.
  input.BitBuffer = bits & LowBits(count);
  input.BitCount = count;
  input.InputPos = in;
  output.Pos = pos;
  return status;
}

template <class TFormat>
int32_t DecodeHuffmanBlock(TPackedInput& input, TSlidingOutput<TFormat>& output, const TBlockCodes& codes) {
  for (;;) {
    if (input.Aborted) return UZ_ABORTED;
    if (input.InputExhausted) return UZ_READ_ERROR;
    if (output.Pos > output.FastLimit() && !output.Slide()) return UZ_WRITE_ERROR;
    int32_t status = DecodeFast(input, output, codes);
    if (status == kContinue && output.Pos <= output.FastLimit() && !input.Aborted)
      status = DecodeSymbolCarefully(input, output, codes);
    if (status == kBlockEnd) return UZ_OK;
    if (status != kContinue) return status;
  }
}

// ---- Block headers ----

template <class TFormat>
int32_t CopyStoredBlock(TPackedInput& input, TSlidingOutput<TFormat>& output) {
  input.AlignToByte();
  uint32_t length = input.ReadBits(16);
  if (input.ReadBits(16) != (~length & 0xFFFF)) return UZ_BAD_DATA;
  while (length > 0) {
    if (input.Aborted) return UZ_ABORTED;
    if (input.InputExhausted) return UZ_READ_ERROR;
    if (input.BitCount >= 8 || input.InputPos == input.InputEnd) {
      if (!output.Put(static_cast<uint8_t>(input.ReadBits(8)))) return UZ_WRITE_ERROR;
      --length;
      continue;
    }
    auto run = static_cast<uint32_t>(input.InputEnd - input.InputPos);
    run = std::min<uint32_t>({run, length, static_cast<uint32_t>(output.End - output.Pos)});
    std::memcpy(output.Pos, input.InputPos, run);
    input.InputPos += run;
    output.Pos += run;
    length -= run;
    if (output.Pos == output.End && !output.Slide()) return UZ_WRITE_ERROR;
  }
  return UZ_OK;
}

// Reads the code lengths of a dynamic block into its tables.
template <class TFormat>
int32_t ReadDynamicCodes(TPackedInput& input, TBlockCodes& codes) {
  unsigned litLenCount = input.ReadBits(5) + 257;
  unsigned distanceCount = input.ReadBits(5) + 1;
  unsigned codeLengthCount = input.ReadBits(4) + 4;
  uint8_t codeLengthLengths[19] = {};
  for (unsigned i = 0; i < codeLengthCount; ++i)
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(input.ReadBits(3));
  uint32_t codeLengthTable[1u << kCodeLengthMainBits];
  if (BuildTable(codeLengthLengths, 19, CodeLengthMeaning, kCodeLengthMainBits, codeLengthTable) !=
      TCodeShape::Complete)
    return UZ_BAD_DATA;

  uint8_t lengths[kMaxLitLenCodes + kMaxDistanceCodes];
  const unsigned total = litLenCount + distanceCount;
  for (unsigned i = 0; i < total;) {
    if (input.InputExhausted) return UZ_READ_ERROR;
    // A code-length code and the extra bits of a repeat: 7 bits each at most. The table has
    // no subtables: every code fits its 7 bits.
    input.NeedBits(2 * kCodeLengthMainBits);
    const uint32_t entry = codeLengthTable[input.PeekBits(kCodeLengthMainBits)];
    input.DropBits(EntryBits(entry));
    const unsigned symbol = EntryValue(entry);
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t repeated = 0;
    unsigned times;
    if (symbol == 16) {
      repeated = i > 0 ? lengths[i - 1] : 0;
      times = 3 + input.ReadBits(2);
    } else {
      times = symbol == 17 ? 3 + input.ReadBits(3) : 11 + input.ReadBits(7);
    }
    if (i + times > total) return symbol == 18 ? UZ_BAD_DATA : UZ_INFLATE_REPEAT_OVERRUN;
    std::memset(lengths + i, repeated, times);
    i += times;
  }
  if (BuildTable(lengths, litLenCount, TFormat::kLitLen, kLitLenMainBits, codes.LitLen) != TCodeShape::Complete)
    return UZ_BAD_DATA;
  if (BuildTable(lengths + litLenCount, distanceCount, TFormat::kDistance, kDistanceMainBits, codes.Distance) ==
      TCodeShape::Oversubscribed)
    return UZ_BAD_DATA;
  return UZ_OK;
}

template <class TFormat>
int32_t InflateBlock(TPackedInput& input, TSlidingOutput<TFormat>& output, unsigned type, TBlockCodes& dynamicCodes) {
  switch (type) {
    case 0: return CopyStoredBlock(input, output);
    case 1: return DecodeHuffmanBlock(input, output, FixedCodes<TFormat>());
    case 2: {
      int32_t status = ReadDynamicCodes<TFormat>(input, dynamicCodes);
      return status == UZ_OK ? DecodeHuffmanBlock(input, output, dynamicCodes) : status;
    }
    default: return UZ_BAD_DATA;
  }
}

template <class TFormat>
int32_t InflateBlocks(TPackedInput& input, TSlidingOutput<TFormat>& output, TBlockCodes& dynamicCodes) {
  bool lastBlock = false;
  while (!lastBlock) {
    if (input.Aborted) return UZ_ABORTED;
    if (input.InputExhausted) return UZ_READ_ERROR;
    lastBlock = input.ReadBits(1) != 0;
    int32_t status = InflateBlock(input, output, input.ReadBits(2), dynamicCodes);
    if (status != UZ_OK) return status;
  }
  // The final block must end within the member's data, not in the filler after it.
  return input.ConsumedPastEnd() ? UZ_READ_ERROR : UZ_OK;
}

// What was decoded goes out whatever the outcome: a scanner must see every byte the member
// gave before it failed.
template <class TFormat>
int32_t InflateFormat(TPackedInput& input, TContentOutput& content) {
  std::unique_ptr<TInflateState<TFormat>> state(new TInflateState<TFormat>);
  TSlidingOutput<TFormat> output(state->Buffer, content);
  const int32_t status = InflateBlocks(input, output, state->DynamicCodes);
  if (status == UZ_WRITE_ERROR) return status;
  return output.WriteChunk() ? status : UZ_WRITE_ERROR;
}

}  // namespace

int32_t Inflate(TPackedInput& input, TContentOutput& output) { return InflateFormat<TDeflate>(input, output); }

int32_t Inflate64(TPackedInput& input, TContentOutput& output) { return InflateFormat<TDeflate64>(input, output); }
