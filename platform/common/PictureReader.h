// SPDX-License-Identifier: MIT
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
// What one picture may hold while it is read. A larger picture is reduced row by row
// while it is decoded where its format allows (PNG, plain BMP) and refused otherwise.
inline constexpr std::uint64_t kPictureBudgetBytes = std::uint64_t{64} << 20;

// The largest box, in pixels, that a picture is ever drawn in: a larger one is kept
// reduced to fit it, its sides in proportion. Zero: no box, the budget alone.
struct PictureFit {
    int width = 0, height = 0;
};

// Reads the picture at `path`, told apart by its content. On success fills `out`
// (source, the file's size and depth, pixels at most `fit`); on failure leaves `out`
// as it was and puts a short reason in *why.
bool readPicture(const std::string& path, host::Graphic& out, std::string* why = nullptr, PictureFit fit = {});

// The same for a picture already in memory; `pixels` gets the kept size.
bool decodePicture(const std::uint8_t* data, std::size_t size, host::PictureData& pixels, int& depth,
                   std::string* why = nullptr, PictureFit fit = {});

}  // namespace platform
