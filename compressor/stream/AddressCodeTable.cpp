/*
 * Builds the static address prefix codes at compile time and looks up a symbol's code word in the
 * table picked by the entry's mode, kind and selector. Each table starts with a hand-set head and
 * fills the rest with regular code words.
 */
#include "compressor/stream/AddressCodeTable.h"

#include <array>

namespace ov::fxenc {
namespace {

constexpr std::array<PrefixCode, 61> MakeTable61() {
  std::array<PrefixCode, 61> t{};
  constexpr PrefixCode head[13] = {{0, 2},  {1, 4},  {9, 4},  {5, 4},  {13, 4}, {3, 5}, {11, 5},
                                   {19, 5}, {27, 5}, {7, 6},  {23, 6}, {39, 6}, {55, 6}};
  for (int s = 0; s < 13; ++s) t[s] = head[s];
  // Symbols 13..44 get 7-bit words whose two lowest bits, read first, are 0 then 1: symbol 20
  // gives 2 + 4 x 7 = 30.
  for (int s = 13; s <= 44; ++s) t[s] = {static_cast<std::uint16_t>(2 + 4 * (s - 13)), 7};
  // Symbols 45..60 get 8-bit words starting with four 1 bits: symbol 50 gives 15 + 16 x 5 = 95.
  for (int s = 45; s <= 60; ++s) t[s] = {static_cast<std::uint16_t>(15 + 16 * (s - 45)), 8};
  return t;
}

constexpr std::array<PrefixCode, 32> MakeTable32(const PrefixCode (&head)[16]) {
  std::array<PrefixCode, 32> t{};
  for (int s = 0; s < 16; ++s) t[s] = head[s];
  // Symbols 16..31 get 6-bit words starting with two 0 bits; the 16 head words fill the other
  // three quarters of the code space.
  for (int s = 16; s < 32; ++s) t[s] = {static_cast<std::uint16_t>(4 * (s - 16)), 6};
  return t;
}

constexpr PrefixCode kHeadX[16] = {{2, 3}, {6, 3},  {15, 5}, {31, 5}, {1, 4},  {9, 4},  {5, 4},  {13, 4},
                                   {7, 5}, {23, 5}, {11, 5}, {27, 5}, {3, 6},  {19, 6}, {35, 6}, {51, 6}};
// Symbols 0..2 have no code in Y, yet Lookup reports them with length 0 and status 0.
constexpr PrefixCode kHeadY[16] = {{0, 0}, {0, 0},  {0, 0},  {2, 3},  {1, 3},  {5, 3},  {6, 3},  {7, 4},
                                   {3, 5}, {11, 5}, {19, 5}, {27, 5}, {15, 6}, {31, 6}, {47, 6}, {63, 6}};

constexpr std::array<PrefixCode, 61> kTable61 = MakeTable61();
constexpr std::array<PrefixCode, 32> kTableX = MakeTable32(kHeadX);
constexpr std::array<PrefixCode, 32> kTableY = MakeTable32(kHeadY);

}  // namespace

const PrefixCode* AddressTable61() { return kTable61.data(); }
const PrefixCode* AddressTableX() { return kTableX.data(); }
const PrefixCode* AddressTableY() { return kTableY.data(); }

std::int32_t AddressCodeTable::Lookup(std::uint32_t symbol, std::uint32_t& length, std::uint32_t& code,
                                      std::uint32_t selector) const {
  if (mode == kRaw) {
    length = rawWidth;
    code = symbol;
    return 0;
  }
  if (mode != kPrefix) return 1;
  const PrefixCode* table;
  std::uint32_t size;
  if (kind == 2) {
    table = kTable61.data(), size = 61;
  } else if (kind == 1) {
    table = selector == 2 ? kTableX.data() : kTableY.data(), size = 32;
  } else {
    return 1;
  }
  if (symbol >= size) return 1;
  length = table[symbol].length;
  code = table[symbol].value;
  return 0;
}

}  // namespace ov::fxenc
