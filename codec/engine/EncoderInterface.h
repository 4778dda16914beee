/* The encoder half of the VXLG interface: the same handle scheme and checking order as the
 * decoder half (handle -18001, null block -18000, block size -18014 where it is checked,
 * then the function's own arguments), each answering 0 or a negative codec error.
 *
 * A caller opens an encoder, declares the file, adds chunks and options, then adds the
 * images one at a time and steps each until it is coded; it finishes the file and reads the
 * finished bytes out into memory of its own. Nothing touches a file. */
#pragma once

#include <stdint.h>

#include "codec/engine/ParameterBlocks.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t VXLGOpenEncoder(int32_t* handleOut);
int32_t VXLGCloseEncoder(int32_t handle);
int32_t VXLGSetEncoderOutput(int32_t handle, VXLGEncodeOutput* params);
int32_t VXLGWriteChunk(int32_t handle, VXLGChunkWrite* params);
int32_t VXLGSetEncoderOptions(int32_t handle, VXLGEncodeOptions* params);
int32_t VXLGAddImage(int32_t handle, VXLGEncodeImage* params);
int32_t VXLGEncodeStep(int32_t handle, VXLGEncodeStepParams* params);
int32_t VXLGFinishEncode(int32_t handle, VXLGEncodeResult* params);
int32_t VXLGReadEncoded(int32_t handle, VXLGEncodedData* params);

#ifdef __cplusplus
}  /* extern "C" */
#endif
