// SPDX-License-Identifier: MIT
// A walk over a PNG file's chunks, checking their lengths and the CRCs of the critical
// ones, so that a file cut short or broken at its end is refused before its pixels are
// decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Exactly `n` bytes from `at` into `out`, or false.
using ReadAt = std::function<bool(std::uint64_t at, void* out, std::size_t n)>;

// True when the chunks after the signature follow one another to an IEND within `size`
// bytes, each critical one with its CRC right. Ancillary chunks are left to the decoder,
// which drops one with a wrong CRC. A false puts the reason in *why.
// ("truncated PNG", "IDAT chunk has a wrong CRC").
bool pngChunksIntact(std::uint64_t size, const ReadAt& read, std::string* why);

}  // namespace platform
