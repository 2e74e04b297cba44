// SPDX-License-Identifier: MIT
// Picture files that no picture reader may choke on, for the tests of both hosts.
#pragma once

#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zent_test {

inline void writeBytes(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline void putBigEndian(std::string& s, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

inline void putLittleEndian(std::string& s, std::uint32_t v, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An 8-bit RGB PNG claiming `width` × `height`, whatever `rows` (filter byte and
// pixels per row) really holds; compressed as tightly as zlib can.
inline std::string pngFile(std::uint32_t width, std::uint32_t height, const std::string& rows)
{
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
        putBigEndian(out, static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        out += body;
        putBigEndian(out, static_cast<std::uint32_t>(
                              crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
              static_cast<uLong>(rows.size()), 9);
    packed.resize(size);
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

// A 24-bit BMP of 64 × 64 pixels whose pixel data stops half-way.
inline std::string truncatedBmp()
{
    const std::uint32_t side = 64, rowBytes = side * 3, pixels = rowBytes * side;
    std::string s = "BM";
    putLittleEndian(s, 54 + pixels);
    putLittleEndian(s, 0);
    putLittleEndian(s, 54);
    putLittleEndian(s, 40);
    putLittleEndian(s, side);
    putLittleEndian(s, side);
    putLittleEndian(s, 1, 2);
    putLittleEndian(s, 24, 2);
    putLittleEndian(s, 0);
    putLittleEndian(s, pixels);
    for (int i = 0; i < 4; ++i)
        putLittleEndian(s, i < 2 ? 2835 : 0);
    return s + std::string(pixels / 2, '\x7f');
}

struct HostilePicture {
    friend void PrintTo(const HostilePicture& c, std::ostream* os) { *os << c.name; }
    const char* name;
    void (*make)(const std::string& path);  // puts the hostile thing at `path`
};

inline const std::vector<HostilePicture>& hostilePictures()
{
    static const std::vector<HostilePicture> cases = {
        {"TruncatedPng",
         [](const std::string& p) {
             const std::string whole = pngFile(16, 16, std::string(std::size_t{16} * (1 + 16 * 3), '\x40'));
             writeBytes(p, whole.substr(0, whole.size() / 2));
         }},
        {"TruncatedBmp", [](const std::string& p) { writeBytes(p, truncatedBmp()); }},
        {"EmptyFile", [](const std::string& p) { writeBytes(p, ""); }},
        {"Directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
        // Opening it for reading would wait for a writer that never comes.
        {"Fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        // A few kilobytes claiming 100000 × 100000 pixels: 30 GB if believed.
        {"DecompressionBomb",
         [](const std::string& p) { writeBytes(p, pngFile(100000, 100000, std::string(4 << 20, '\0'))); }},
        {"NotAnImage", [](const std::string& p) { writeBytes(p, "Just some text, not a picture.\n"); }},
    };
    return cases;
}

}  // namespace zent_test
