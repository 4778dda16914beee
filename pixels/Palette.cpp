/*
 * Keeps a palette's entry array and its three inverse maps consistent. Every path that changes
 * entries or count also drops the maps, so the map builders start again from the new entries.
 */
#include "pixels/Palette.h"

#include <cstring>

namespace ov {

namespace {
// Clearing the pointer keeps FreeMaps and the destructor from releasing the same array twice.
void ReleaseArray(std::uint8_t*& p) {
  Release(p);
  p = nullptr;
}
}  // namespace

void Palette::FreeMaps() {
  ReleaseArray(rgbMap);
  ReleaseArray(yuvMap);
  ReleaseArray(grayMap);
}

void Palette::FreeArrays() {
  Release(entries);
  entries = nullptr;
  FreeMaps();
}

Palette& Palette::CopyFrom(const Palette& source) {
  // Copying a palette onto itself keeps its entries and only drops the maps.
  if (&source == this) {
    FreeMaps();
    return *this;
  }
  // When the counts differ, the entry array is freed, so the memcpy below is skipped and this
  // palette is left with the new count and no entries.
  if (source.count != count) {
    FreeArrays();
    count = source.count;
  }
  transparentIndex = source.transparentIndex;
  if (entries) {
    if (source.entries)
      std::memcpy(entries, source.entries, std::size_t{count} * sizeof *entries);
    else
      FreeArrays();
  }
  FreeMaps();
  return *this;
}

int Palette::AllocateEntries() {
  FreeArrays();
  entries = AllocateArray<std::uint32_t>(count);
  return entries ? 0 : 1;
}

std::int32_t Palette::FreeEntryCount() const {
  if (!entries) return 0;
  std::int32_t n = 0;
  // Only entries flagged EntryFree count, and EntryFixed and EntryExcluded slots are not counted.
  for (std::uint16_t i = 0; i < count; ++i) n += EntryFlag(entries[i]) == EntryFree;
  return n;
}

}  // namespace ov
