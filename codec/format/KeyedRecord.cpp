/*
 * Writes a record as a four-byte key, a variable-length byte count and the data stream's bytes,
 * and deletes a chain of records along their next links.
 */
#include "codec/format/KeyedRecord.h"

#include "codec/format/VarUInt.h"

namespace ov {

int KeyedRecord::Write(ByteStream& sink) {
  if (data == nullptr) return kFormatCorrupt;
  WriteU32(sink, key);
  WriteVarUInt(sink, static_cast<std::uint32_t>(data->size));
  // A failed key or length stops the write before any data is copied.
  if (sink.error) return sink.error;
  return WriteWholeStream(sink, *data);
}

void DeleteKeyedRecordList(KeyedRecord* head) {
  while (head != nullptr) {
    KeyedRecord* next = head->next;
    delete head;
    head = next;
  }
}

}  // namespace ov
