// The main job as a user sees it: each sample image saved as VXL through the format plug-in
// (lossless and visually lossless) and opened again at 1:1, at a quarter, as a crop and at
// four times with each enlargement method, with sizes, times and PSNR printed and every
// result written as PNG. Windows only.
#pragma once

#include <string>
#include <vector>

#include "platform/host/HostServices.h"
#include "platform/host/PluginModule.h"
#include "platform/imagefile/ImageFile.h"

namespace ov::host {

// 0 when every image went through and every lossless open was bit-exact, else 1. Every
// picture is written into outFolder, which is there (see CheckGivenFolder), through the gate
// every output passes; an image that cannot be read, or is listed as skipped, is skipped, said
// so and counted.
int RunVxlDemo(PluginModule& plugin, HostServices& services, const std::vector<ov::ListedImage>& images,
               const std::string& outFolder);

}  // namespace ov::host
