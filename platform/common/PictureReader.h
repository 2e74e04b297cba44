// Decoding of picture files (BMP, PNG, XPM) into pixels the host can draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/Types.h"

namespace platform {

// Bigger pictures are refused before anything is allocated for them, so a small
// file claiming a huge size cannot exhaust memory.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{64} << 20;
inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{320} << 20;

// Reads the picture at `path`, told apart by its content. On success fills `out`
// (source, size, depth as stored, pixels); on failure leaves `out` as it was and
// puts a short reason in *why.
bool readPicture(const std::string& path, host::Graphic& out, std::string* why = nullptr);

// The same for a picture already in memory.
bool decodePicture(const std::uint8_t* data, std::size_t size, host::PictureData& pixels, int& depth,
                   std::string* why = nullptr);

}  // namespace platform
