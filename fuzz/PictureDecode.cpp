// SPDX-License-Identifier: MIT
// Any bytes as a picture file: decoded or refused with a reason, within the budget,
// at full size or kept at the size of the bar's bitmaps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/common/PictureReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    host::PictureData pixels;
    int depth = 0;
    std::string why;
    const platform::PictureFit fit = size % 2 ? platform::PictureFit{25, 24} : platform::PictureFit{};
    if (!platform::decodePicture(data, size, pixels, depth, &why, fit) && why.empty())
        __builtin_trap();  // a refusal always says why
    return 0;
}
