// SPDX-License-Identifier: MIT
#include "platform/common/PngChunks.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform {

namespace {

std::uint32_t be32(const std::uint8_t* p)
{
    // PNG stores its integers high byte first: 00 00 01 02 gives 258. Without the casts a top byte
    // of 128 or more would be shifted into an int's sign bit.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The result is false every time, so a caller can refuse in one return; `why` may be null.
bool refuse(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return false;
}

}  // namespace

bool pngChunksIntact(std::uint64_t size, const ReadAt& read, std::string* why)
{
    constexpr std::uint64_t kSignature = 8, kFrame = 12;  // length and type before, CRC after
    constexpr std::uint32_t kMaxLength = 0x7FFFFFFFu;
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    std::uint64_t at = kSignature;
    for (;;) {
        std::uint8_t head[8];
        // Tested first, so that the subtraction below cannot wrap.
        if (size < at + kFrame || !read(at, head, sizeof head))
            return refuse(why, "truncated PNG");
        const std::uint32_t length = be32(head);
        std::string type(reinterpret_cast<const char*>(head + 4), 4);
        // Done for the messages, which then hold only letters and question marks.
        for (char& c : type)
            if (!std::isalpha(static_cast<unsigned char>(c)))
                c = '?';
        if (length > kMaxLength)
            return refuse(why, type + " chunk too long");
        if (size - at - kFrame < length)
            return refuse(why, "truncated PNG");
        // The case of the type's first letter tells: I (0x49) is critical, t (0x74) ancillary.
        const bool critical = (head[4] & 0x20) == 0;
        if (critical) {
            // The CRC covers type and data, not the length.
            uLong crc = crc32(0, head + 4, 4);
            for (std::uint64_t done = 0; done < length;) {
                // In pieces of at most 64 KiB, whatever length the chunk claims.
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
                if (!read(at + 8 + done, buffer.data(), n))
                    return refuse(why, "truncated PNG");
                crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
                done += n;
            }
            std::uint8_t stored[4];
            if (!read(at + 8 + length, stored, sizeof stored))
                return refuse(why, "truncated PNG");
            if (be32(stored) != static_cast<std::uint32_t>(crc))
                return refuse(why, type + " chunk has a wrong CRC");
        }
        if (type == "IEND")
            return true;
        // A 13-byte IHDR at 8 puts the next chunk at 33.
        at += kFrame + length;
    }
}

}  // namespace platform
