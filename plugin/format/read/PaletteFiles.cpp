/*
 * Fills 256-entry colour tables from outside the image file: from a palette file opened and read
 * through the Win32 file API, from the system colour table, or from a path taken out of a replayed
 * alias handle. ReadPaletteFile yields packed red, green and blue triples, which LoadPaletteFile
 * splits into three tables. Failures go through Fail with this unit's name and their own number.
 */
#include "plugin/format/read/PaletteFiles.h"

#include <windows.h>

#include <cstring>

#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/windows/SystemColorTable.h"
#include "plugin/format/windows/WinGlue.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "PaletteFiles";
constexpr int kLongestPath = 255;

}  // namespace

void ReadPaletteFile(const HostFileSpec& file, std::uint8_t triples[kPaletteFileBytes]) {
  std::memset(triples, 0, kPaletteFileBytes);
  char path[kLongestPath + 1] = {};
  // The name's first byte is the path's length, at most 255, which fits in the zeroed buffer and
  // leaves the path ending in a NUL.
  std::memcpy(path, file.name + 1, file.name[0]);
  if (path[0] == '\0') Fail(kCannotRead, kUnit, 40);
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail(kCannotRead, kUnit, 43);
  DWORD total = 0;
  bool ok = true;
  while (total < kPaletteFileBytes) {
    DWORD got = 0;
    if (!ReadFile(h, triples + total, DWORD(kPaletteFileBytes - total), &got, nullptr)) {
      ok = false;
      break;
    }
    // ReadFile can return fewer bytes than asked, so the loop stops only at 768 bytes or when a
    // read returns none at the file's end.
    if (got == 0) break;
    total += got;
  }
  CloseHandle(h);
  if (!ok) Fail(kCannotRead, kUnit, 56);
  // A file without one whole colour is no palette: read as one it would give a black picture.
  const DWORD colours = total / 3;
  if (colours == 0) Fail(kCannotRead, kUnit, 57);
  // The entries a short file leaves repeat its last whole colour, so that the picture is
  // drawn in the file's colours only (black would otherwise be one).
  for (DWORD i = colours; i < 256; ++i) std::memcpy(triples + 3 * i, triples + 3 * (colours - 1), 3);
}

void LoadPaletteFile(const HostFileSpec& file, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  std::uint8_t triples[kPaletteFileBytes];
  ReadPaletteFile(file, triples);
  for (int i = 0; i < 256; ++i) {
    red[i] = triples[3 * i];
    green[i] = triples[3 * i + 1];
    blue[i] = triples[3 * i + 2];
  }
}

void LoadSystemPalette(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  SystemColorTable* table = LoadSystemColorTable(0);
  if (table == nullptr) Fail(kInstallation, kUnit, 73);
  // Each entry's components are narrowed to one byte.
  for (int i = 0; i < kSystemColorCount; ++i) {
    red[i] = std::uint8_t(table->entries[i].red);
    green[i] = std::uint8_t(table->entries[i].green);
    blue[i] = std::uint8_t(table->entries[i].blue);
  }
  DisposeColorTable(table);
}

void FileSpecFromAlias(HostHandle alias, HostFileSpec* file) {
  *file = HostFileSpec{};
  if (alias == nullptr) Fail(kCannotRead, kUnit, 84);
  const std::int32_t size = GetHostHandleSize(alias);
  const auto* bytes = static_cast<const char*>(LockHostHandle(alias, false));
  std::size_t length = 0;
  while (bytes != nullptr && std::int32_t(length) < size && bytes[length] != '\0') ++length;
  const bool fits = bytes != nullptr && length > 0 && length <= kLongestPath;
  if (fits) {
    file->name[0] = std::uint8_t(length);
    std::memcpy(file->name + 1, bytes, length);
  }
  // The handle is unlocked before any failure is reported, so it never stays locked.
  UnlockHostHandle(alias);
  if (!fits) Fail(kCannotRead, kUnit, 95);
}

}  // namespace ov::format
