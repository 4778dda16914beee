#include "plugin/export/output/ChooseOutputFile.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace ov::fractal {

namespace {

// The path an export without the dialog proposes: folder + "\" + the document's file name.
// 1 after a box when there is none; 0 otherwise (the candidate may be left empty when the
// dialog is to choose after all).
std::int16_t CandidateWithoutDialog(ExportParameters& block, std::string_view document, char* candidate,
                                    std::size_t capacity, ExportUi& ui, FolderExistsFn folderExists) {
  const std::string_view folder(block.folder, strnlen(block.folder, sizeof block.folder));
  const FolderUse use = CheckRecordedFolder(folder, folderExists);
  if (use == FolderUse::kEmpty) {
    // Nothing recorded yet (a new block, or a host without scripting): never the drive's root.
    block.showDialog = 1;
    return 0;
  }
  if (use == FolderUse::kRefused) {
    ui.ShowBox(0, kFolderRefusedText, kPathCaption, BoxKind::kOk);
    return 1;
  }

  char untitled[256];
  std::string_view name;
  if (DocumentFileName(document, &name)) {
    if (!FileNameUsable(name)) {
      ui.ShowBox(0, kNameRefusedText, kPathCaption, BoxKind::kOk);
      return 1;
    }
  } else {
    // A document never saved: only an "untitled" name is offered, and the user is asked.
    if (!UntitledName(document, untitled, sizeof untitled)) {
      ui.ShowBox(0, kSavingDelimiterText, kPathCaption, BoxKind::kOk);
      return 1;
    }
    name = untitled;
    char question[400];
    std::snprintf(question, sizeof question, kUseNameQuestion, untitled);
    if (ui.ShowBox(0, question, kModuleCaption, BoxKind::kYesNo) == BoxAnswer::kNo) block.showDialog = 1;
  }
  if (!JoinPath(folder, name, candidate, capacity)) return 1;  // cannot happen: 255 + 1 + 255 characters
  // A network folder is never written to unasked: the dialog opens there.
  if (use == FolderUse::kNetwork) block.showDialog = 1;
  return 0;
}

}  // namespace

std::int16_t ChooseOutputFile(ExportParameters& block, const std::uint8_t* documentName, char* outputPath,
                              std::size_t capacity, ExportUi& ui, FolderExistsFn folderExists) {
  const std::string_view document = PascalText(documentName);
  if (capacity == 0) return 1;
  outputPath[0] = '\0';
  if (block.showDialog == 0) {
    if (CandidateWithoutDialog(block, document, outputPath, capacity, ui, folderExists) != 0) return 1;
  }
  // With the dialog the document's own path is where it starts, unless a candidate was built.
  if (outputPath[0] == '\0' && document.size() + 1 <= capacity) {
    std::memcpy(outputPath, document.data(), document.size());
    outputPath[document.size()] = '\0';
  }
  if (!SetFifExtension(outputPath, capacity)) return 1;
  if (block.showDialog != 0 && !ui.RunFileDialog(outputPath, capacity, block)) return 1;
  // The file goes where the user was shown, never where the process happens to stand.
  if (!IsFullPath(std::string_view(outputPath, strnlen(outputPath, capacity)))) {
    ui.ShowBox(0, kNoFolderText, kPathCaption, BoxKind::kOk);
    return 1;
  }
  return 0;
}

}  // namespace ov::fractal
