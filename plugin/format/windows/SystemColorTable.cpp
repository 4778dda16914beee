/*
 * Fills a 256-entry colour table from raw resource bytes. It takes one byte at offsets 0, 2 and 4
 * of each record, and each entry's index is its position.
 */
#include "plugin/format/windows/SystemColorTable.h"

namespace ov::format {

bool ReadSystemColorTable(const std::uint8_t* bytes, std::size_t size, std::int32_t seed, SystemColorTable* table) {
  if (bytes == nullptr || size < kSystemColorResourceSize) return false;
  table->seed = seed;
  table->lastIndex = kSystemColorCount - 1;
  for (int i = 0; i < kSystemColorCount; ++i) {
    const std::uint8_t* record = bytes + i * sizeof(SystemColorRecord);
    table->entries[i] = ColorTableEntry{i, record[0], record[2], record[4]};
  }
  return true;
}

}  // namespace ov::format
