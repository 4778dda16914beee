#include "plugin/export/entry/ExportModule.h"

#include <windows.h>

#include <cstring>

#include "compressor/Fxenc32.h"
#include "platform/hostapi/HostKit.h"
#include "plugin/export/compress/CompressMe.h"
#include "plugin/export/entry/ExportQuality.h"
#include "plugin/export/entry/ModuleState.h"
#include "plugin/export/output/ChooseOutputFile.h"
#include "plugin/export/scripting/ExportScriptParams.h"
#include "plugin/export/ui/WindowsExportUi.h"

namespace ov::fractal {

namespace {

constexpr std::int32_t kCompressionSpeed = 1;

HostExportRecord* ExportRecord(ExportParameters& block) { return static_cast<HostExportRecord*>(block.record); }

std::intptr_t PlatformWindow(void* platformData) {
  return platformData != nullptr ? static_cast<HostPlatformData*>(platformData)->hwnd : 0;
}

bool FolderExists(const char* folder) {
  const DWORD attributes = GetFileAttributesA(folder);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The rows the module asks for; all zero when it wants no more.
void Request(HostExportRecord& record, const RowSpan* rows) {
  const ModuleState& m = Module();
  if (rows == nullptr) {
    record.theRect = HostRect16{0, 0, 0, 0};
  } else {
    record.theRect = HostRect16{std::int16_t(rows->top), 0, std::int16_t(rows->bottom), std::int16_t(m.plan.width)};
  }
  record.loPlane = 0;
  record.hiPlane = 2;
}

// Continue takes only what Start or the previous Continue asked for, in a buffer that holds it.
bool DeliveredAsRequested(const HostExportRecord& record) {
  const ModuleState& m = Module();
  const HostRect16& r = record.theRect;
  return r.top == m.requested.top && r.bottom == m.requested.bottom && r.left == 0 && r.right == m.plan.width &&
         record.loPlane == 0 && record.hiPlane == 2 && record.data != nullptr &&
         std::int64_t(record.rowBytes) >= std::int64_t(m.plan.width) * 3;
}

// What the host hears of a compression run: 0 once the file is in place, -128 after Cancel,
// 1 for a failure the user has been shown, else the compressor's negative status.
std::int16_t RunResult(const CompressOutcome& outcome) {
  if (outcome.cancelled) return kHostUserCancelled;
  if (outcome.status == 0) return kHostNoError;
  if (outcome.reported) return 1;
  return outcome.status < 0 && outcome.status >= INT16_MIN ? std::int16_t(outcome.status) : kHostParameterError;
}

}  // namespace

ModuleState& Module() {
  static ModuleState state;
  return state;
}

void ReleaseImage() {
  ModuleState& m = Module();
  if (m.image != nullptr) GlobalFree(m.image);
  m.image = nullptr;
}

void DoAbout(ExportParameters& block) {
  const auto* about = static_cast<const HostAboutRecord*>(block.record);
  ModuleUi().ShowAbout(about != nullptr ? PlatformWindow(about->platformData) : 0);
}

void DoPrepare(ExportParameters& block) {
  HostExportRecord* record = ExportRecord(block);
  if (record == nullptr) {
    block.result = kHostParameterError;
    return;
  }
  // An export the host ended early leaves its image behind.
  ReleaseImage();
  ModuleState& m = Module();
  m.currentQuality = kDialogProQuality;
  m.dialog = SaveDialogState{};
  m.dialog.graphicsMode = kModePro;
  m.caption = kModuleCaption;
  m.plan = ChunkPlan{};
  m.requested = RowSpan{};
  m.fileWritten = false;
  m.outputPath[0] = '\0';
  block.scriptingLevel = KitDescriptorParamsAvailable(record->descriptorParameters) ? 4 : 3;
  m.parent = reinterpret_cast<HWND>(PlatformWindow(record->platformData));
  block.result = kHostNoError;
  if (!KitBufferProcsAvailable(record->bufferProcs)) {
    ModuleUi().ShowBox(reinterpret_cast<std::intptr_t>(m.parent), kKitBufferProcsMissingText, m.caption,
                       BoxKind::kOk);
    block.result = 1;
  }
}

void DoStart(ExportParameters& block) {
  HostExportRecord* record = ExportRecord(block);
  if (record == nullptr) {
    block.result = kHostParameterError;
    return;
  }
  ModuleState& m = Module();
  ExportUi& ui = ModuleUi();
  // Every way out of a failed Start leaves the host nothing to deliver; the show-dialog flag
  // stays as it was, so a failed or cancelled Start never turns the next export silent.
  Request(*record, nullptr);
  ReleaseImage();
  m.fileWritten = false;
  if (record->imageMode != kHostModeRgb) {
    ui.ShowBox(reinterpret_cast<std::intptr_t>(m.parent), kNotRgbText, m.caption, BoxKind::kOk);
    block.result = kResultNotRgb;
    return;
  }
  ChunkPlan plan;
  if (!PlanChunks(record->imageWidth, record->imageHeight, record->planes, record->maxData, &plan)) {
    block.result = kHostParameterError;
    return;
  }
  // The compressor's output bound is a 32-bit number: a larger image would overrun it.
  if (!FxencPictureSizeSupported(std::uint32_t(plan.width), std::uint32_t(plan.height))) {
    ui.ShowBox(reinterpret_cast<std::intptr_t>(m.parent), kTooLargeText, m.caption, BoxKind::kOk);
    block.result = 1;
    return;
  }
  if (block.scriptingLevel > 3) {
    ApplyFirstRunDefaults(block);
    if (ReadParams(block, record->descriptorParameters, record->handleProcs, ui) != 0) {
      block.result = 1;
      return;
    }
  }
  if (block.showDialog == 0) m.currentQuality = QualityWithoutDialog(block);
  const std::int16_t chosen =
      ChooseOutputFile(block, record->documentName, m.outputPath, sizeof m.outputPath, ui, FolderExists);
  block.quality = m.currentQuality;
  if (chosen != 0) {
    block.result = chosen;
    return;
  }
  const std::size_t bytes = ImageBytes(plan);
  m.image = bytes != 0 ? static_cast<std::uint8_t*>(GlobalAlloc(GMEM_FIXED, bytes)) : nullptr;
  if (m.image == nullptr) {
    block.result = kHostOutOfMemory;
    return;
  }
  m.plan = plan;
  m.requested = FirstChunk(plan);
  Request(*record, &m.requested);
  block.result = kHostNoError;
}

void DoContinue(ExportParameters& block) {
  HostExportRecord* record = ExportRecord(block);
  if (record == nullptr) {
    block.result = kHostParameterError;
    return;
  }
  ModuleState& m = Module();
  if (m.image == nullptr || !DeliveredAsRequested(*record)) {
    ReleaseImage();
    Request(*record, nullptr);
    block.result = kHostParameterError;
    return;
  }
  SwapChunkToBgr(m.plan, m.requested, static_cast<const std::uint8_t*>(record->data), record->rowBytes, m.image,
                 record->progressProc);
  RowSpan next;
  if (NextChunk(m.plan, m.requested, &next)) {
    m.requested = next;
    Request(*record, &m.requested);
    block.result = kHostNoError;
    return;
  }
  Request(*record, nullptr);
  const CompressOutcome outcome =
      CompressMe(m.outputPath, kCompressionSpeed, m.currentQuality, m.image, m.plan.width, m.plan.height, ModuleUi());
  ReleaseImage();
  // The document counts as saved only once its file is in place.
  m.fileWritten = outcome.fileInPlace;
  if (outcome.fileInPlace) record->dirty = 0;
  block.result = RunResult(outcome);
}

void DoFinish(ExportParameters& block) {
  HostExportRecord* record = ExportRecord(block);
  ModuleState& m = Module();
  ReleaseImage();
  block.result = kHostNoError;
  // Only an export that wrote its file is recorded.
  if (!m.fileWritten) return;
  m.fileWritten = false;
  char folder[kFolderCapacity];
  const FolderOfPath found = FolderOf(std::string_view(m.outputPath, strnlen(m.outputPath, sizeof m.outputPath)), folder);
  if (found != FolderOfPath::kFound) {
    // A folder that does not fit the block is not recorded cut short: a replay would write
    // somewhere else.
    ModuleUi().ShowBox(0, found == FolderOfPath::kNoSeparator ? kWritingDelimiterText : kFolderTooLongText,
                       kPathCaption, BoxKind::kOk);
    return;
  }
  block.showDialog = 0;
  std::memcpy(block.folder, folder, sizeof block.folder);
  RecordModeAndScale(block, block.quality);
  if (block.scriptingLevel > 3 && record != nullptr)
    WriteParams(block, record->descriptorParameters, record->handleProcs);
}

}  // namespace ov::fractal
