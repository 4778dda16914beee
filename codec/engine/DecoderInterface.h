/* The decoder half of the VXLG interface: flat functions over an int32 handle and one
 * parameter block, each answering 0 or a negative codec error. Every function checks, in
 * this order, its handle (-18001), a null block (-18000), the block's size where it is
 * checked (-18014), then its own arguments.
 *
 * Destinations carry no capacity: each receives exactly the byte count that the same
 * decoder reported for it beforehand (VXLGGetPaletteSize, VXLGGetChannelDataSizes,
 * VXLGGetChunkInfo), so a caller sizes them from those answers. */
#pragma once

#include <stdint.h>

#include "codec/engine/ParameterBlocks.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t VXLGOpenDecoder(int32_t* handleOut);
int32_t VXLGCloseDecoder(int32_t handle);
int32_t VXLGSetDecoderInput(int32_t handle, VXLGInputParams* params);
int32_t VXLGGetFileInfo(int32_t handle, VXLGFileInfo* params);
int32_t VXLGGetImageInfo(int32_t handle, VXLGImageInfo* params);
int32_t VXLGGetPaletteSize(int32_t handle, VXLGPaletteInfo* params);
int32_t VXLGGetPalette(int32_t handle, VXLGPaletteData* params);
int32_t VXLGGetChannelDataSizes(int32_t handle, VXLGChannelData* params);
int32_t VXLGGetChannelData(int32_t handle, VXLGChannelData* params);
int32_t VXLGGetChunkInfo(int32_t handle, VXLGChunkInfo* params);
int32_t VXLGReadChunk(int32_t handle, VXLGChunkData* params);
int32_t VXLGProbeSignature(const void* data, uint32_t size, int32_t* isOurs);
int32_t VXLGStartDecode(int32_t handle, VXLGDecodeParams* params);
int32_t VXLGDecodeStep(int32_t handle, VXLGDecodeStepParams* params);
int32_t VXLGEndDecode(int32_t handle);

#ifdef __cplusplus
}  /* extern "C" */
#endif
