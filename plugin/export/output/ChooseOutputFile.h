// Settling the output file at the start of an export: without the dialog, the recorded folder
// and the document's name; with it, the save dialog starting at the document's own path. The
// file always gets the extension "fif".
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/export/entry/ExportParameters.h"
#include "plugin/export/output/OutputPath.h"
#include "plugin/export/ui/ExportUi.h"

namespace ov::fractal {

// Texts of the boxes (caption kPathCaption, or kModuleCaption for the question).
constexpr const char* kModuleCaption = "Orvanta";
constexpr const char* kPathCaption = "Orvanta Error Manager";
constexpr const char* kSavingDelimiterText = "Expected path delimiter while saving.";
constexpr const char* kUseNameQuestion = "Are you sure you want to use %s as your filename?";
constexpr const char* kFolderRefusedText = "The recorded folder cannot take the exported file.";
constexpr const char* kNameRefusedText = "The document's name cannot be used as a file name.";
constexpr const char* kNoFolderText = "The chosen file name does not say which folder it is in.";

// 0 with outputPath (capacity bytes, at least kOutputPathCapacity) holding the file to write,
// always a full path: never one that the process's current folder would complete;
// 1 when the export must not go on: the user cancelled the dialog or a box has said why.
// documentName is the host's length-prefixed name. The block's show-dialog flag is set when
// the road without the dialog hands over to it (no folder recorded, a network folder, or
// the user declining the proposed name).
std::int16_t ChooseOutputFile(ExportParameters& block, const std::uint8_t* documentName, char* outputPath,
                              std::size_t capacity, ExportUi& ui, FolderExistsFn folderExists);

}  // namespace ov::fractal
