// Fuzzes the export module's scripting reader and output-path builder together, as a replay
// feeds them: a recorded descriptor, then the document's name. Whatever path the road
// without the dialog accepts must lie inside the recorded folder.
//
// Input: one flags byte (1 show the dialog on replay, 2 the folder exists, 4 answer Yes),
// a 16-bit little-endian descriptor length, the descriptor's bytes, then the document's name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "plugin/export/entry/ExportQuality.h"
#include "plugin/export/output/ChooseOutputFile.h"
#include "plugin/export/output/OutputPath.h"
#include "plugin/export/scripting/ExportScriptParams.h"
#include "tests/plugin/export/FakeDescriptorHost.h"

namespace {

using namespace ov::fractal;

struct FuzzUi : ExportUi {
  bool yes = true;
  bool dialogRan = false;
  BoxAnswer ShowBox(std::intptr_t, const char*, const char*, BoxKind kind) override {
    return kind == BoxKind::kYesNo ? (yes ? BoxAnswer::kYes : BoxAnswer::kNo) : BoxAnswer::kOk;
  }
  bool RunFileDialog(char*, std::size_t, ExportParameters&) override {
    dialogRan = true;
    return false;
  }
  void ShowAbout(std::intptr_t) override {}
  bool OpenHelp(std::intptr_t, const wchar_t*) override { return true; }
};

bool g_folderExists = true;
bool FolderExists(const char*) { return g_folderExists; }

bool Separator(char c) { return c == '\\' || c == '/'; }

void Check(bool condition) {
  if (!condition) std::abort();
}

// The path functions on their own, over any text.
void PathFunctions(std::string_view text) {
  char path[kOutputPathCapacity];
  const std::size_t n = text.size() < sizeof path - 1 ? text.size() : sizeof path - 1;
  std::memcpy(path, text.data(), n);
  path[n] = '\0';
  if (SetFifExtension(path, sizeof path)) {
    const std::size_t length = std::strlen(path);
    Check(length >= 4 && std::memcmp(path + length - 4, ".fif", 4) == 0);
  }
  char folder[kFolderCapacity];
  if (FolderOf(text, folder) == FolderOfPath::kFound) Check(text.substr(0, std::strlen(folder)) == folder);
  std::string_view f, file;
  SplitForDialog(text, &f, &file);
  Check(f.size() + file.size() <= text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t flags = data[0];
  std::size_t length = std::size_t(data[1]) | (std::size_t(data[2]) << 8);
  if (length > size - 3) length = size - 3;
  const std::vector<std::uint8_t> descriptor(data + 3, data + 3 + length);
  std::string_view rest(reinterpret_cast<const char*>(data + 3 + length), size - 3 - length);
  if (rest.size() > 255) rest = rest.substr(0, 255);
  PathFunctions(rest);

  ov::testing::FakeDescriptorHost host;
  host.SetDescriptorBytes(descriptor);
  host.Params()->playInfo = (flags & 1) != 0 ? kHostPlayDisplay : kHostPlayDontDisplay;
  g_folderExists = (flags & 2) != 0;
  FuzzUi ui;
  ui.yes = (flags & 4) != 0;

  ExportParameters block = FreshParameters();
  ApplyFirstRunDefaults(block);
  if (ReadParams(block, host.Params(), host.Handles(), ui) != 0) return 0;
  Check(WebScaleAccepted(block.webScale) && GraphicsModeAccepted(block.graphicsMode));
  Check(host.misuses == 0);

  std::vector<std::uint8_t> name(rest.size() + 2, 0);
  name[0] = std::uint8_t(rest.size());
  std::memcpy(name.data() + 1, rest.data(), rest.size());
  char path[kOutputPathCapacity];
  const std::int16_t result = ChooseOutputFile(block, name.data(), path, sizeof path, ui, FolderExists);
  if (result != 0 || ui.dialogRan) return 0;

  // Written without asking: the folder was checked, and the file is a plain name inside it.
  const std::string_view folder(block.folder, strnlen(block.folder, sizeof block.folder));
  Check(CheckRecordedFolder(folder, FolderExists) == FolderUse::kUsable);
  const std::string_view written(path);
  Check(written.substr(0, folder.size()) == folder);
  std::string_view file = written.substr(folder.size());
  if (!Separator(folder.back())) {
    Check(!file.empty() && file[0] == '\\');
    file.remove_prefix(1);
  }
  Check(file.find_first_of("\\/:") == std::string_view::npos);
  Check(file != "." && file != ".." && file.size() >= 4);
  Check(file.substr(file.size() - 4) == ".fif");
  return 0;
}
