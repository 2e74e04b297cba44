#include "platform/common/PictureReader.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

using Bytes = const std::uint8_t*;

bool failWith(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return false;
}

bool sizeAllowed(std::int64_t w, std::int64_t h, std::string* why)
{
    if (w <= 0 || h <= 0)
        return failWith(why, "picture has no pixels");
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
        return failWith(why, "picture too large (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    return true;
}

void allocate(host::PictureData& pic, std::int64_t w, std::int64_t h)
{
    pic.width = static_cast<int>(w);
    pic.height = static_cast<int>(h);
    pic.argb.assign(static_cast<std::size_t>(w * h), 0);
}

std::uint16_t le16(Bytes p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(Bytes p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint32_t kOpaque = 0xFF000000u;

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return kOpaque | r << 16 | g << 8 | b; }

// ---- BMP

enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (mask == 0)
            return;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        max = mask >> shift;
    }
    std::uint32_t get(std::uint32_t v, std::uint32_t absent) const
    {
        if (mask == 0)
            return absent;
        const std::uint64_t c = (v & mask) >> shift;
        return static_cast<std::uint32_t>((c * 255 + max / 2) / max);
    }
};

struct BmpInfo {
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    unsigned bpp = 0;
    std::uint32_t compression = BI_RGB;
    std::vector<std::uint32_t> palette;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::size_t pixelOffset = 0;
};

bool parseBmpHeader(Bytes d, std::size_t n, BmpInfo& bi, std::string* why)
{
    if (n < 14 + 4)
        return failWith(why, "truncated BMP header");
    const std::uint32_t declaredOffset = le32(d + 10);
    const std::uint32_t hs = le32(d + 14);
    if (hs < 12 || (hs > 12 && hs < 16))
        return failWith(why, "unknown BMP header size " + std::to_string(hs));
    if (std::uint64_t{14} + hs > n)
        return failWith(why, "truncated BMP header");

    const Bytes h = d + 14;
    const bool core = hs == 12;
    std::uint32_t colorsUsed = 0;
    if (core) {
        bi.width = le16(h + 4);
        bi.height = le16(h + 6);
        bi.bpp = le16(h + 10);
    } else {
        bi.width = static_cast<std::int32_t>(le32(h + 4));
        bi.height = static_cast<std::int32_t>(le32(h + 8));
        bi.bpp = le16(h + 14);
        if (hs >= 20)
            bi.compression = le32(h + 16);
        if (hs >= 36)
            colorsUsed = le32(h + 32);
    }
    if (bi.height < 0) {
        bi.topDown = true;
        bi.height = -bi.height;
    }
    if (!sizeAllowed(bi.width, bi.height, why))
        return false;

    // The OS/2 header sizes number their compressions differently from 3 on.
    const bool os2 = hs == 64 || (hs > 12 && hs < 40);
    const std::uint32_t c = bi.compression;
    const unsigned bpp = bi.bpp;
    const bool ok = (c == BI_RGB && (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 ||
                                     bpp == 32)) ||
                    (c == BI_RLE8 && bpp == 8) || (c == BI_RLE4 && bpp == 4) ||
                    (!os2 && (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && (bpp == 16 || bpp == 32));
    if (!ok)
        return failWith(why, "unsupported BMP format (" + std::to_string(bpp) + " bits, compression " +
                                 std::to_string(c) + ")");

    std::size_t at = 14 + hs;
    if (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) {
        const int count = c == BI_ALPHABITFIELDS ? 4 : 3;
        if (hs >= 52) {
            // Later headers carry the masks themselves, the alpha one from 56 bytes on.
            for (int i = 0; i < 3; ++i)
                bi.masks[i] = le32(h + 40 + 4 * i);
            if (hs >= 56)
                bi.masks[3] = le32(h + 52);
        } else {
            if (at + 4u * count > n)
                return failWith(why, "truncated BMP colour masks");
            for (int i = 0; i < count; ++i)
                bi.masks[i] = le32(d + at + 4 * i);
            at += 4u * count;
        }
    } else if (bpp == 16) {
        bi.masks[0] = 0x7C00, bi.masks[1] = 0x03E0, bi.masks[2] = 0x001F;
    }

    if (bpp <= 8) {
        const std::size_t entry = core ? 3 : 4;
        std::size_t count = std::size_t{1} << bpp;
        if (colorsUsed != 0 && colorsUsed < count)
            count = colorsUsed;
        // A palette never reaches into the pixels, whatever the count says.
        if (declaredOffset > at)
            count = std::min(count, (declaredOffset - at) / entry);
        if (at + count * entry > n)
            return failWith(why, "truncated BMP palette");
        bi.palette.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Bytes e = d + at + i * entry;
            bi.palette[i] = rgb(e[2], e[1], e[0]);
        }
        at += count * entry;
    }

    bi.pixelOffset = declaredOffset != 0 ? declaredOffset : at;
    if (bi.pixelOffset < 14 + hs || bi.pixelOffset >= n)
        return failWith(why, declaredOffset >= n ? "truncated BMP pixel data" : "bad BMP pixel data offset");
    return true;
}

std::uint32_t paletteColor(const BmpInfo& bi, unsigned index)
{
    return index < bi.palette.size() ? bi.palette[index] : kOpaque;
}

bool decodeBmpRle(Bytes d, std::size_t n, const BmpInfo& bi, host::PictureData& pic, std::string* why)
{
    if (bi.topDown)
        return failWith(why, "top-down BMP cannot be run-length coded");
    const bool four = bi.compression == BI_RLE4;
    const std::int64_t w = bi.width, h = bi.height;
    std::size_t p = bi.pixelOffset;
    std::int64_t x = 0, y = 0;  // y counts from the bottom row

    // Pixels the runs skip stay transparent.
    auto run = [&](std::int64_t count, auto indexAt) {
        if (y < h) {
            const std::int64_t end = std::min(x + count, w);
            std::uint32_t* row = pic.argb.data() + (h - 1 - y) * w;
            for (std::int64_t i = x; i < end; ++i)
                row[i] = paletteColor(bi, indexAt(i - x));
        }
        x += count;
    };

    while (y < h) {
        if (p + 2 > n)
            return failWith(why, "truncated BMP run-length data");
        const unsigned count = d[p], value = d[p + 1];
        p += 2;
        if (count != 0) {
            run(count, [&](std::int64_t i) { return four ? (i % 2 == 0 ? value >> 4 : value & 15u) : value; });
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (p + 2 > n)
                return failWith(why, "truncated BMP run-length data");
            x += d[p];
            y += d[p + 1];
            p += 2;
        } else {
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (p + bytes > n)
                return failWith(why, "truncated BMP run-length data");
            const Bytes src = d + p;
            run(value, [&](std::int64_t i) {
                return four ? (i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15u) : src[i];
            });
            p += (bytes + 1) & ~std::size_t{1};  // absolute runs keep to 16-bit boundaries
        }
    }
    return true;
}

bool decodeBmp(Bytes d, std::size_t n, host::PictureData& pic, int& depth, std::string* why)
{
    BmpInfo bi;
    if (!parseBmpHeader(d, n, bi, why))
        return false;
    const std::int64_t w = bi.width, h = bi.height;

    if (bi.compression == BI_RLE4 || bi.compression == BI_RLE8) {
        allocate(pic, w, h);
        if (!decodeBmpRle(d, n, bi, pic, why))
            return false;
        depth = static_cast<int>(bi.bpp);
        return true;
    }

    const std::uint64_t bits = static_cast<std::uint64_t>(w) * bi.bpp;
    const std::uint64_t stride = (bits + 31) / 32 * 4;
    // The last row's padding is often left off; its pixels may not be.
    const std::uint64_t need = (static_cast<std::uint64_t>(h) - 1) * stride + (bits + 7) / 8;
    if (need > n - bi.pixelOffset)
        return failWith(why, "truncated BMP pixel data");

    allocate(pic, w, h);
    const Channel red(bi.masks[0]), green(bi.masks[1]), blue(bi.masks[2]), alpha(bi.masks[3]);
    const unsigned bpp = bi.bpp;
    const unsigned indexMask = (1u << std::min(bpp, 8u)) - 1;
    for (std::int64_t r = 0; r < h; ++r) {
        const Bytes src = d + bi.pixelOffset + r * stride;
        std::uint32_t* row = pic.argb.data() + (bi.topDown ? r : h - 1 - r) * w;
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint32_t px;
            switch (bpp) {
            case 16:
            case 32: {
                const std::uint32_t v = bpp == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
                if (bpp == 32 && bi.compression == BI_RGB)  // the fourth byte is reserved, not alpha
                    px = kOpaque | (v & 0xFFFFFFu);
                else
                    px = alpha.get(v, 255) << 24 | red.get(v, 0) << 16 | green.get(v, 0) << 8 | blue.get(v, 0);
                break;
            }
            case 24: px = rgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
            default: {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * bpp;
                const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
                px = paletteColor(bi, (src[bit / 8] >> shift) & indexMask);
            }
            }
            row[x] = px;
        }
    }
    depth = static_cast<int>(bpp);
    return true;
}

// ---- PNG

// Everything the decoder touches lives here, outside the frame that calls setjmp,
// so nothing it relies on after a longjmp is an indeterminate local.
struct PngJob {
    Bytes data = nullptr;
    std::size_t size = 0, pos = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0, height = 0;
    int depth = 0;
    bool tooLarge = false;
    char message[160] = {};
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->size - job->pos)
        png_error(png, "truncated PNG");
    std::memcpy(out, job->data + job->pos, length);
    job->pos += length;
}

[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// No local here has a destructor, so a longjmp out of libpng skips none.
bool runPng(PngJob& job)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_set_read_fn(job.png, &job, pngRead);
    png_read_info(job.png, job.info);

    job.width = png_get_image_width(job.png, job.info);
    job.height = png_get_image_height(job.png, job.info);
    // Checked here rather than by libpng's own limits so the reason reads the same
    // for every format; nothing sized by them is allocated before this point.
    constexpr auto side = static_cast<png_uint_32>(kMaxPictureSide);
    if (job.width > side || job.height > side ||
        std::int64_t{job.width} * job.height > kMaxPicturePixels) {
        job.tooLarge = true;
        return false;
    }
    const int bitDepth = png_get_bit_depth(job.png, job.info);
    const int colorType = png_get_color_type(job.png, job.info);
    job.depth = bitDepth * png_get_channels(job.png, job.info);

    const bool hasTrns = png_get_valid(job.png, job.info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(job.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(job.png);
    if (hasTrns)
        png_set_tRNS_to_alpha(job.png);
    if (bitDepth == 16)
        png_set_scale_16(job.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job.png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTrns)
        png_set_filler(job.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);

    const std::size_t rowBytes = std::size_t{job.width} * 4;
    if (png_get_rowbytes(job.png, job.info) != rowBytes)
        png_error(job.png, "unexpected PNG row layout");
    job.rgba.resize(rowBytes * job.height);
    job.rows.resize(job.height);
    for (png_uint_32 y = 0; y < job.height; ++y)
        job.rows[y] = job.rgba.data() + y * rowBytes;
    png_read_image(job.png, job.rows.data());
    png_read_end(job.png, nullptr);
    return true;
}

bool decodePng(Bytes d, std::size_t n, host::PictureData& pic, int& depth, std::string* why)
{
    PngJob job;
    job.data = d;
    job.size = n;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);
    if (job.png)
        job.info = png_create_info_struct(job.png);
    if (!job.info) {
        png_destroy_read_struct(job.png ? &job.png : nullptr, nullptr, nullptr);
        return failWith(why, "out of memory");
    }
    bool ok = false;
    try {
        ok = runPng(job);
    } catch (const std::bad_alloc&) {
        std::snprintf(job.message, sizeof job.message, "out of memory");
    }
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (job.tooLarge)
        return sizeAllowed(job.width, job.height, why);
    if (!ok)
        return failWith(why, std::string("bad PNG: ") + job.message);

    allocate(pic, job.width, job.height);
    for (std::size_t i = 0; i < pic.argb.size(); ++i) {
        const std::uint8_t* s = job.rgba.data() + 4 * i;
        pic.argb[i] = std::uint32_t{s[3]} << 24 | std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2];
    }
    depth = job.depth;
    return true;
}

// ---- XPM

// The quoted strings of the C source, comments skipped, unescaped; stops once
// `want` strings are in (or at the end).
bool xpmStrings(std::string_view text, std::vector<std::string>& out, std::size_t want, std::size_t& pos,
                std::string* why)
{
    while (out.size() < want && pos < text.size()) {
        const char c = text[pos];
        if (text.compare(pos, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", pos + 2);
            pos = end == std::string_view::npos ? text.size() : end + 2;
        } else if (text.compare(pos, 2, "//") == 0) {
            const std::size_t end = text.find('\n', pos);
            pos = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '"') {
            std::string s;
            ++pos;
            for (;;) {
                if (pos >= text.size())
                    return failWith(why, "truncated XPM");
                const char ch = text[pos++];
                if (ch == '"')
                    break;
                if (ch == '\\') {
                    if (pos >= text.size())
                        return failWith(why, "truncated XPM");
                    s += text[pos++];
                } else {
                    s += ch;
                }
            }
            out.push_back(std::move(s));
        } else {
            ++pos;
        }
    }
    return true;
}

std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool xpmNumber(std::string_view s, long& v)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "#RGB" up to "#RRRRGGGGBBBB", "None", or a common colour name. A name not in the
// short list below draws black rather than losing the whole picture.
std::uint32_t xpmColor(const std::string& value)
{
    std::string name;
    for (char c : value)
        if (c != ' ')
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "none" || name == "transparent")
        return 0;
    if (!name.empty() && name[0] == '#') {
        const std::size_t len = name.size() - 1;
        if (len == 0 || len % 3 != 0 || len > 12)
            return kOpaque;
        const std::size_t per = len / 3;
        std::uint32_t ch[3];
        for (int k = 0; k < 3; ++k) {
            const int hi = hexDigit(name[1 + k * per]);
            const int lo = per == 1 ? hi : hexDigit(name[2 + k * per]);
            if (hi < 0 || lo < 0)
                return kOpaque;
            ch[k] = static_cast<std::uint32_t>(hi << 4 | lo);
        }
        return rgb(ch[0], ch[1], ch[2]);
    }
    static const std::pair<const char*, std::uint32_t> names[] = {
        {"black", 0x000000},     {"white", 0xFFFFFF},    {"red", 0xFF0000},       {"green", 0x00FF00},
        {"blue", 0x0000FF},      {"yellow", 0xFFFF00},   {"cyan", 0x00FFFF},      {"magenta", 0xFF00FF},
        {"gray", 0xBEBEBE},      {"grey", 0xBEBEBE},     {"lightgray", 0xD3D3D3}, {"lightgrey", 0xD3D3D3},
        {"darkgray", 0xA9A9A9},  {"darkgrey", 0xA9A9A9}, {"orange", 0xFFA500},    {"brown", 0xA52A2A},
        {"purple", 0xA020F0},    {"pink", 0xFFC0CB},     {"navy", 0x000080},      {"maroon", 0xB03060},
        {"darkgreen", 0x006400}, {"darkred", 0x8B0000},  {"darkblue", 0x00008B},  {"gold", 0xFFD700},
    };
    for (const auto& [n, v] : names)
        if (name == n)
            return kOpaque | v;
    return kOpaque;
}

bool isXpmKey(std::string_view w) { return w == "c" || w == "m" || w == "g" || w == "g4" || w == "s"; }

// The colour of one colour line's definitions, preferring the colour visual.
bool xpmLineColor(std::string_view defs, std::uint32_t& color)
{
    const auto ws = words(defs);
    for (const char* want : {"c", "g", "g4", "m"}) {
        for (std::size_t i = 0; i < ws.size(); ++i) {
            if (ws[i] != want)
                continue;
            std::string value;
            for (std::size_t j = i + 1; j < ws.size() && !isXpmKey(ws[j]); ++j)
                value += (value.empty() ? "" : " ") + std::string(ws[j]);
            if (value.empty())
                continue;
            color = xpmColor(value);
            return true;
        }
    }
    return false;
}

bool looksLikeXpm(Bytes d, std::size_t n)
{
    std::string_view text(reinterpret_cast<const char*>(d), std::min<std::size_t>(n, 4096));
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && text.compare(start, 9, "/* XPM */") == 0;
}

bool decodeXpm(Bytes d, std::size_t n, host::PictureData& pic, int& depth, std::string* why)
{
    const std::string_view text(reinterpret_cast<const char*>(d), n);
    std::vector<std::string> strings;
    std::size_t pos = 0;
    if (!xpmStrings(text, strings, 1, pos, why))
        return false;
    if (strings.empty())
        return failWith(why, "XPM without values");

    const auto head = words(strings[0]);
    long w = 0, h = 0, ncolors = 0, cpp = 0;
    if (head.size() < 4 || !xpmNumber(head[0], w) || !xpmNumber(head[1], h) || !xpmNumber(head[2], ncolors) ||
        !xpmNumber(head[3], cpp))
        return failWith(why, "bad XPM values line");
    if (cpp < 1 || cpp > 8 || ncolors < 1)
        return failWith(why, "unsupported XPM colours");
    if (!sizeAllowed(w, h, why))
        return false;
    // Bounded by the file: each colour needs a string of its own.
    if (static_cast<std::size_t>(ncolors) > n)
        return failWith(why, "truncated XPM");

    const std::size_t want = 1 + static_cast<std::size_t>(ncolors) + static_cast<std::size_t>(h);
    if (!xpmStrings(text, strings, want, pos, why))
        return false;
    if (strings.size() < want)
        return failWith(why, "truncated XPM");

    const std::size_t k = static_cast<std::size_t>(cpp);
    auto keyOf = [k](const char* p) {
        std::uint64_t key = 0;
        std::memcpy(&key, p, k);
        return key;
    };
    std::unordered_map<std::uint64_t, std::uint32_t> colors;
    std::array<std::int64_t, 256> single;  // the common one-character case, -1 when unused
    single.fill(-1);
    for (long i = 1; i <= ncolors; ++i) {
        const std::string& line = strings[static_cast<std::size_t>(i)];
        std::uint32_t color = 0;
        if (line.size() < k || !xpmLineColor(std::string_view(line).substr(k), color))
            return failWith(why, "bad XPM colour line");
        if (k == 1)
            single[static_cast<unsigned char>(line[0])] = color;
        else
            colors[keyOf(line.data())] = color;
    }

    allocate(pic, w, h);
    for (long y = 0; y < h; ++y) {
        const std::string& row = strings[static_cast<std::size_t>(1 + ncolors + y)];
        if (row.size() < static_cast<std::size_t>(w) * k)
            return failWith(why, "short XPM row");
        std::uint32_t* out = pic.argb.data() + y * w;
        for (long x = 0; x < w; ++x) {
            const char* p = row.data() + static_cast<std::size_t>(x) * k;
            if (k == 1) {
                const std::int64_t c = single[static_cast<unsigned char>(*p)];
                if (c < 0)
                    return failWith(why, "unknown XPM pixel");
                out[x] = static_cast<std::uint32_t>(c);
            } else {
                const auto it = colors.find(keyOf(p));
                if (it == colors.end())
                    return failWith(why, "unknown XPM pixel");
                out[x] = it->second;
            }
        }
    }
    depth = ncolors <= 256 ? 8 : 24;
    return true;
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* why)
{
    // Decided from the name first: opening a FIFO or device could block or have effects.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return failWith(why, std::string("cannot open: ") + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return failWith(why, "is a directory");
    if (!S_ISREG(st.st_mode))
        return failWith(why, "not a regular file");
    if (st.st_size == 0)
        return failWith(why, "empty file");
    if (static_cast<std::uint64_t>(st.st_size) > kMaxPictureFileBytes)
        return failWith(why, "file too large");

    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failWith(why, std::string("cannot open: ") + std::strerror(errno));
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ::close(fd);
        return failWith(why, "file changed while opening");
    }
    bytes.reserve(static_cast<std::size_t>(now.st_size));
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int err = errno;
            ::close(fd);
            return failWith(why, std::string("cannot read: ") + std::strerror(err));
        }
        if (got == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxPictureFileBytes) {
            ::close(fd);
            return failWith(why, "file too large");
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return true;
}

}  // namespace

bool decodePicture(const std::uint8_t* data, std::size_t size, host::PictureData& pixels, int& depth,
                   std::string* why)
{
    static constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size == 0)
        return failWith(why, "empty file");
    host::PictureData pic;
    int bits = 0;
    bool ok;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        ok = decodeBmp(data, size, pic, bits, why);
    else if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0)
        ok = decodePng(data, size, pic, bits, why);
    else if (looksLikeXpm(data, size))
        ok = decodeXpm(data, size, pic, bits, why);
    else
        return failWith(why, "not a picture");
    if (!ok)
        return false;
    pixels = std::move(pic);
    depth = bits;
    return true;
}

bool readPicture(const std::string& path, host::Graphic& out, std::string* why)
{
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes, why))
        return false;
    auto pic = std::make_shared<host::PictureData>();
    int depth = 0;
    if (!decodePicture(bytes.data(), bytes.size(), *pic, depth, why))
        return false;
    out.source = path;
    out.width = pic->width;
    out.height = pic->height;
    out.depth = depth;
    out.pixels = std::move(pic);
    return true;
}

}  // namespace platform
