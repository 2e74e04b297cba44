// SPDX-License-Identifier: MIT
#include "platform/common/PictureReader.h"

#include "platform/common/PictureCache.h"
#include "platform/common/PngChunks.h"
#include "tests/common/TempFolder.h"
#include "tests/reliability/HostilePictures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

// Tests the picture reader, its cache and the PNG chunk walk with inputs whose right answer is
// worked out apart from the decoder. Small builders assemble BMP, PNG and XPM files in memory or
// through libpng; the fixture writes them to a temporary folder, and the tests hand the path to
// readPicture or PictureCache, or the bytes straight to decodePicture. Expected pixels are
// 0xAARRGGBB with the top row first, whatever order the file stores. The cache tests swap in
// readers that count their calls in globals, so those tests set the counter to zero before they
// begin.
void le16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(Bytes& b, std::uint32_t v)
{
    // The low half goes first, so 0x11223344 is stored as 44 33 22 11. Negative sizes cast to
    // unsigned keep their two's complement bits, which is how a top-down height gets into the
    // header.
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}

// ---- BMP files built byte by byte

struct Bmp {
    std::int32_t width = 0, height = 0;  // negative height: rows stored top-down
    unsigned bpp = 24;
    std::uint32_t compression = 0;
    // Selects the layout bmpFile writes: 12 gives the core header with 16-bit sizes and three-byte
    // palette entries, other values the longer header with four-byte entries. Values above 40 are
    // filled up with zeros.
    std::uint32_t headerSize = 40;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
    std::vector<std::uint32_t> masks;    // inside the header from 52 bytes on, else after it
    Bytes pixels;                        // exactly as stored
};

// Builds the info header, masks and palette first, because the 14-byte file header in front of
// them must state the total size and where the pixels start. Nothing is checked against anything
// else, so a test can describe a file that contradicts itself.
Bytes bmpFile(const Bmp& b)
{
    const bool core = b.headerSize == 12;
    Bytes h;
    le32(h, b.headerSize);
    if (core) {
        // A core header ends after these four fields, so compression, masks and the palette count
        // of the Bmp are not written for it.
        le16(h, static_cast<std::uint32_t>(b.width));
        le16(h, static_cast<std::uint32_t>(b.height));
        le16(h, 1);
        le16(h, b.bpp);
    } else {
        le32(h, static_cast<std::uint32_t>(b.width));
        le32(h, static_cast<std::uint32_t>(b.height));
        le16(h, 1);
        le16(h, b.bpp);
        le32(h, b.compression);
        le32(h, static_cast<std::uint32_t>(b.pixels.size()));
        le32(h, 2835);
        le32(h, 2835);
        // The count is the real palette length, which lets a case give fewer colours than the
        // depth allows, such as four at 8 bits.
        le32(h, static_cast<std::uint32_t>(b.palette.size()));
        le32(h, 0);
        if (b.headerSize >= 52)
            for (std::uint32_t m : b.masks)
                le32(h, m);
        // The fields so far take 40 bytes, so a 40-byte header is unchanged here. A 124-byte one
        // with four masks has reached 56 and gets 68 zeros, which leaves its remaining fields
        // empty.
        h.resize(b.headerSize, 0);
        // Masks that follow a short header still go into h, so the pixel offset computed below
        // counts them.
        if (b.headerSize < 52)
            for (std::uint32_t m : b.masks)
                le32(h, m);
    }
    for (std::uint32_t c : b.palette) {
        // Entries are stored blue, green, red, and outside the core layout a zero byte fills each
        // one up to four.
        h.push_back(static_cast<std::uint8_t>(c));
        h.push_back(static_cast<std::uint8_t>(c >> 8));
        h.push_back(static_cast<std::uint8_t>(c >> 16));
        if (!core)
            h.push_back(0);
    }
    Bytes f = {'B', 'M'};
    // 14 is the length of this file header: two letters and three 32-bit numbers. A 5x3 picture at
    // 24 bits has 40 bytes of header and three rows of 16, so its size is 102 and its pixel offset
    // 54.
    le32(f, static_cast<std::uint32_t>(14 + h.size() + b.pixels.size()));
    le32(f, 0);
    le32(f, static_cast<std::uint32_t>(14 + h.size()));
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), b.pixels.begin(), b.pixels.end());
    return f;
}

// Rows in file order, packed at `bpp` and padded to four bytes; value(x, row) is a
// palette index or the raw little-endian pixel.
Bytes packRows(int width, int rows, unsigned bpp, const std::function<std::uint32_t(int, int)>& value)
{
    Bytes out;
    // Rounds the row's bits up to whole 32-bit words. Five pixels take 4 bytes at 1 or 4 bits, 8
    // bytes at 8 bits, and 16 at 24 bits, where 120 bits become 128.
    const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    for (int r = 0; r < rows; ++r) {
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = value(x, r);
            if (bpp < 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * bpp;
                // The leftmost pixel takes the highest bits of its byte: at 4 bits, x = 0 shifts
                // by 4 and x = 1 by 0. The value is not masked, so one that needs more than bpp
                // bits would spill into its neighbour.
                row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bpp - bit % 8));
            } else {
                for (unsigned k = 0; k < bpp / 8; ++k)
                    row[x * bpp / 8 + k] = static_cast<std::uint8_t>(v >> (8 * k));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// A file together with what decoding it must give. The depth is the one stored in the file, not
// that of the 32-bit pixels the decoder returns.
struct Sample {
    Bytes file;
    int width, height, depth;
    Pixels expected;  // top row first
};

constexpr std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// An indexed picture whose index at (x, y from the top) is index(x, y).
Sample indexed(unsigned bpp, std::vector<std::uint32_t> palette, const std::function<unsigned(int, int)>& index,
               std::uint32_t headerSize = 40)
{
    // Five pixels leave padding in each row at the depths used here, and unequal sides make
    // swapped axes or a wrong stride show up as wrong pixels.
    const int w = 5, h = 3;
    Bmp b;
    b.width = w, b.height = h, b.bpp = bpp, b.headerSize = headerSize, b.palette = palette;
    // Rows are stored bottom-up, so file row 0 asks for y = 2 and file row 2 for y = 0. The
    // expected pixels below use y unflipped.
    b.pixels = packRows(w, h, bpp, [&](int x, int r) { return index(x, h - 1 - r); });
    Sample s{bmpFile(b), w, h, static_cast<int>(bpp), {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.expected.push_back(opaque(palette[index(x, y)]));
    return s;
}

// Each channel depends on the position in its own way, so swapped channels, rows or columns all
// change the result. Within 5x3 no channel leaves its byte: the last pixel (4, 2) is 0xA0A00D.
std::uint32_t trueColor(int x, int y) { return static_cast<std::uint32_t>(x * 40) << 16 | (y * 80) << 8 | (7 + x + y); }

Sample direct(unsigned bpp, bool topDown)
{
    const int w = 5, h = 3;
    Bmp b;
    // The negative height and the row order in the next statement must change together, since both
    // tell which row comes first.
    b.width = w, b.height = topDown ? -h : h, b.bpp = bpp;
    b.pixels = packRows(w, h, bpp, [&](int x, int r) { return trueColor(x, topDown ? r : h - 1 - r); });
    Sample s{bmpFile(b), w, h, static_cast<int>(bpp), {}};
    // At 32 bits packRows writes zero as the fourth byte, because trueColor uses only 24 bits, yet
    // the pixel is still expected to be opaque.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.expected.push_back(opaque(trueColor(x, y)));
    return s;
}

// A named BMP and the function that builds it. The file is made inside the test body, not while
// the suites are registered, and PrintTo makes a report show the name.
struct BmpCase {
    friend void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::function<Sample()> make;
};

class BmpDecode : public ::testing::TestWithParam<BmpCase> {};

// Decodes from memory without touching the disk, so a failure here lies in the decoder and not in
// opening or reading a file.
TEST_P(BmpDecode, EveryPixel)
{
    const Sample s = GetParam().make();
    host::PictureData pic;
    int depth = 0;
    std::string why;
    ASSERT_TRUE(platform::decodePicture(s.file.data(), s.file.size(), pic, depth, &why)) << why;
    EXPECT_EQ(pic.width, s.width);
    EXPECT_EQ(pic.height, s.height);
    EXPECT_EQ(depth, s.depth);
    // Must stop the test on a mismatch, because the loop below indexes both arrays by the expected
    // length.
    ASSERT_EQ(pic.argb.size(), s.expected.size());
    for (std::size_t i = 0; i < s.expected.size(); ++i)
        EXPECT_EQ(pic.argb[i], s.expected[i]) << "pixel " << i % s.width << "," << i / s.width;
}

// Blue is one higher than red and green, so even these grays reveal a swapped red and blue: entry
// 15 is 0xF0F0F1.
const std::vector<std::uint32_t> kGrays16 = [] {
    std::vector<std::uint32_t> p;
    for (std::uint32_t i = 0; i < 16; ++i)
        p.push_back(i * 0x101010u + 1);
    return p;
}();
// Red rises, green falls and blue rises at half the pace, which makes all 256 entries distinct.
// Entry 10, for example, is 0x0AF505.
const std::vector<std::uint32_t> kRamp256 = [] {
    std::vector<std::uint32_t> p;
    for (std::uint32_t i = 0; i < 256; ++i)
        p.push_back(i << 16 | (255 - i) << 8 | i / 2);
    return p;
}();

INSTANTIATE_TEST_SUITE_P(
    Formats, BmpDecode,
    ::testing::Values(
        BmpCase{"Bits1",
                [] {
                    return indexed(1, {0x112233, 0xAABBCC}, [](int x, int y) { return (x + y) % 2u; });
                }},
        BmpCase{"Bits4", [] { return indexed(4, kGrays16, [](int x, int y) { return (x + 5u * y) % 16; }); }},
        BmpCase{"Bits8", [] { return indexed(8, kRamp256, [](int x, int y) { return (37u * x + 91 * y) % 256; }); }},
        BmpCase{"Bits8CoreHeader",
                [] {
                    // The core header has no field for the palette length, so these 16 entries
                    // fill the space up to the pixel offset instead of the 256 that 8 bits could
                    // address. The indexes are kept below 16 to match.
                    return indexed(
                        8, kGrays16, [](int x, int y) { return (x * 3u + y) % 16; }, 12);
                }},
        BmpCase{"Bits24", [] { return direct(24, false); }}, BmpCase{"Bits24TopDown", [] { return direct(24, true); }},
        // The fourth byte of a plain 32-bit pixel is not alpha.
        BmpCase{"Bits32", [] { return direct(32, false); }},
        BmpCase{"Bits16Rgb555",
                [] {
                    Bmp b;
                    b.width = 2, b.height = 1, b.bpp = 16;
                    // Stored low byte first, the pixels are 0x7C00 and 0x03E1. Without masks each
                    // channel has five bits, so a full 31 becomes 255 and a single step of blue
                    // becomes 255 / 31 = 8.
                    b.pixels = {0x00, 0x7C, 0xE1, 0x03};  // red, then green with one step of blue
                    return Sample{bmpFile(b), 2, 1, 16, {0xFFFF0000u, opaque(0x00FF00 | 255 / 31)}};
                }},
        BmpCase{"Bits16Bitfields565",
                [] {
                    Bmp b;
                    b.width = 3, b.height = 1, b.bpp = 16, b.compression = 3, b.masks = {0xF800, 0x07E0, 0x001F};
                    // Three 16-bit pixels take six bytes, and the last two zeros pad the row to
                    // eight. Green has six bits in this layout, so 0x07E0 must come out as a full
                    // 255.
                    b.pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0};
                    return Sample{bmpFile(b), 3, 1, 16, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}};
                }},
        BmpCase{"Bits32V5AlphaMask",
                [] {
                    Bmp b;
                    b.width = 2, b.height = 1, b.bpp = 32, b.compression = 3, b.headerSize = 124;
                    // The fourth mask declares alpha, so unlike the plain 32-bit case the top byte
                    // counts: white with alpha 0 and a colour with alpha 0x80 are both expected
                    // back unchanged.
                    b.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
                    b.pixels = packRows(2, 1, 32, [](int x, int) { return x ? 0x80102030u : 0x00FFFFFFu; });
                    return Sample{bmpFile(b), 2, 1, 32, {0x00FFFFFFu, 0x80102030u}};
                }},
        BmpCase{"Rle8",
                [] {
                    Bmp b;
                    b.width = 4, b.height = 2, b.bpp = 8, b.compression = 1,
                    b.palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
                    // bottom row: a run of two, a skip, one more; top row: three literal pixels
                    // padded to an even count, then a run
                    b.pixels = {2, 1, 0, 2, 1, 0, 1, 3, 0, 0, 0, 3, 2, 3, 2, 0, 1, 1, 0, 1};
                    // The stream starts with the bottom row: 2,1 gives two blue pixels, 0,2,1,0
                    // moves one to the right, 3 is red, and 0,0 ends the row. On the top row 0,3
                    // announces the literals 2,3,2 plus a padding byte, then 1,1 adds a blue pixel
                    // and 0,1 ends the picture. The skipped pixel is expected as 0, fully clear,
                    // and not as palette entry 0.
                    return Sample{
                        bmpFile(b),
                        4,
                        2,
                        8,
                        {0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0, 0xFFFF0000u}};
                }},
        BmpCase{
            "Rle4",
            [] {
                Bmp b;
                b.width = 5, b.height = 1, b.bpp = 4, b.compression = 2, b.palette = {0x000000, 0xFF0000, 0x0000FF};
                // A 4-bit run alternates between the two halves of its byte, so five pixels of
                // 0x12 are 1, 2, 1, 2, 1. The pair 0,1 ends the picture.
                b.pixels = {5, 0x12, 0, 1};
                return Sample{bmpFile(b), 5, 1, 4, {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u}};
            }}),
    [](const ::testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.name); });

// ---- files on disk

class PictureFileTest : public ::testing::Test {
protected:
    // With an empty folder name path() would give names like "/p.bmp" in the root folder. A failed
    // assertion in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

public:
    // Public, like put(), because the functions in the case tables are no members of the fixture
    // and get it only as a const reference.
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string put(const std::string& name, const Bytes& bytes) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller opens the file. Opening it truncates, so a second put() under the same
        // name replaces the content, which the cache tests rely on.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    std::string put(const std::string& name, const std::string& text) const
    {
        return put(name, Bytes(text.begin(), text.end()));
    }

protected:
    // Must stay declared before dir_, whose initialiser calls it; members are initialised in the
    // order of their declaration.
    zent_test::TempFolder folder_{"zent-picture"};
    const std::string& dir_ = folder_.path();
};

TEST_F(PictureFileTest, ReadFillsTheGraphic)
{
    // The default fit is used here, so the sizes in the Graphic and in its pixels agree.
    // KeptAtTheShownSize covers the reads where they differ.
    const std::string file = put("p.bmp", direct(24, false).file);
    host::Graphic g;
    std::string why;
    ASSERT_TRUE(platform::readPicture(file, g, &why)) << why;
    EXPECT_EQ(g.source, file);
    EXPECT_EQ(g.width, 5);
    EXPECT_EQ(g.height, 3);
    EXPECT_EQ(g.depth, 24);
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.pixels->width, 5);
    EXPECT_EQ(g.pixels->argb.at(0), opaque(trueColor(0, 0)));
}

// ---- PNG, written by libpng

struct PngSpec {
    int width, height, colorType, bitDepth;
    Bytes rows;  // packed as libpng expects
    std::vector<png_color> palette;
    Bytes trns;
    bool interlaced = false;
};

// Writes the picture through libpng and returns false if the file can't be opened, libpng reports
// an error, or closing fails. The copy of the rows is needed because libpng takes pointers to
// non-const bytes.
bool writePng(const std::string& file, const PngSpec& s)
{
    // Made before setjmp: a longjmp must not skip destructors.
    Bytes pixels = s.rows;
    std::vector<png_bytep> rows;
    rows.reserve(static_cast<std::size_t>(s.height));
    // The row length comes from the data and not from the format, so the height must not be zero
    // and the rows must all be equally long. The 2x2 RGBA case has 16 bytes, hence 8 a row.
    const std::size_t stride = pixels.size() / static_cast<std::size_t>(s.height);
    for (int y = 0; y < s.height; ++y)
        rows.push_back(pixels.data() + static_cast<std::size_t>(y) * stride);
    FILE* fp = std::fopen(file.c_str(), "wb");
    if (!fp)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, where setjmp then returns nonzero. The
    // handles and the file are released here because the jump passes by the normal clean-up at the
    // end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
                 s.colorType, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    // The null last argument means no transparent colour is given for gray or RGB pictures; the
    // bytes are alpha values for palette entries, counted from the first one.
    if (!s.trns.empty())
        png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
    png_write_info(png, info);
    // Takes full-size rows for interlaced pictures too, as libpng splits them into passes by
    // itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
    return std::fclose(fp) == 0;
}

struct PngCase {
    friend void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    PngSpec spec;
    // Bits per pixel over all channels as stored: 8-bit RGBA is 32, 8-bit RGB is 24, and a palette
    // picture with 8-bit indexes is 8.
    int depth;
    Pixels expected;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PngDecode : public PictureFileTest, public ::testing::WithParamInterface<PngCase> {};

TEST_P(PngDecode, ExpandsToRgba)
{
    const PngCase& c = GetParam();
    ASSERT_TRUE(writePng(path("p.png"), c.spec));
    host::Graphic g;
    std::string why;
    ASSERT_TRUE(platform::readPicture(path("p.png"), g, &why)) << why;
    EXPECT_EQ(g.width, c.spec.width);
    EXPECT_EQ(g.height, c.spec.height);
    EXPECT_EQ(g.depth, c.depth);
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.pixels->argb, c.expected);
}

// Each kind must end as 8-bit ARGB. The gray byte 0x1B holds the 2-bit values 0, 1, 2, 3, and a
// factor of 85 spreads them to 00, 55, AA and FF. The palette case has alpha for two of its three
// entries: the first is clear but keeps its red, the second gets 200 = 0xC8, and the third is
// opaque by default. 16-bit gray keeps its high byte, so 0x8000 becomes 0x80.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngDecode,
    ::testing::Values(
        PngCase{"Rgba8",
                {2, 2, PNG_COLOR_TYPE_RGBA, 8, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 255}, {}, {}},
                32,
                {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFF010203u}},
        PngCase{
            "Rgb8", {2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}, {}, {}}, 24, {0xFF0A141Eu, 0xFF28323Cu}},
        PngCase{"PaletteWithTransparency",
                {3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, {{255, 0, 0}, {0, 0, 255}, {9, 9, 9}}, {0, 200}},
                8,
                {0x00FF0000u, 0xC80000FFu, 0xFF090909u}},
        PngCase{"Gray2Bit",
                {4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}, {}, {}},
                2,
                {0xFF000000u, 0xFF555555u, 0xFFAAAAAAu, 0xFFFFFFFFu}},
        PngCase{"Interlaced",
                {3, 3, PNG_COLOR_TYPE_GRAY, 8, {0, 10, 20, 30, 40, 50, 60, 70, 80}, {}, {}, true},
                8,
                {0xFF000000u, 0xFF0A0A0Au, 0xFF141414u, 0xFF1E1E1Eu, 0xFF282828u, 0xFF323232u, 0xFF3C3C3Cu, 0xFF464646u,
                 0xFF505050u}},
        PngCase{"Gray16",
                {2, 1, PNG_COLOR_TYPE_GRAY, 16, {0xFF, 0xFF, 0x80, 0x00}, {}, {}},
                16,
                {0xFFFFFFFFu, 0xFF808080u}}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// ---- XPM

TEST_F(PictureFileTest, XpmWithColourKinds)
{
    // Two characters make one pixel, so a row of three pixels has six characters. The table mixes
    // the ways to give a colour: None is fully clear, an extra "s" entry after the colour is
    // passed over, and twelve hex digits are four per channel, of which the upper two count, so
    // #12345678abcd becomes 0x1256AB.
    const std::string file = put("p.xpm", std::string(R"(/* XPM */
static char *icon[] = {
/* columns rows colors chars-per-pixel */
"3 2 4 2 ",
".. c None",
"##	c #FF8000 s accent",
"ww c white",
"gg c #12345678abcd",
/* pixels */
"..##ww",
"ggww.."
};
)"));
    host::Graphic g;
    std::string why;
    ASSERT_TRUE(platform::readPicture(file, g, &why)) << why;
    EXPECT_EQ(g.width, 3);
    EXPECT_EQ(g.height, 2);
    EXPECT_EQ(g.depth, 8);
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.pixels->argb, (Pixels{0x00000000u, 0xFFFF8000u, 0xFFFFFFFFu, 0xFF1256ABu, 0xFFFFFFFFu, 0}));
}

// Every X colour name, in any letter case and with or without its spaces; a name X does
// not know stays black rather than losing the picture.
TEST_F(PictureFileTest, XpmKnowsTheXColourNames)
{
    // The single row lists the six table entries in order, so each expected pixel belongs to the
    // colour line in the same position.
    const std::string file = put("x.xpm", std::string(R"(/* XPM */
static char *icon[] = {
"6 1 6 1",
"a c SteelBlue",
"b c gray50",
"c c ghost white",
"d c DarkSlateGray4",
"e c Light Goldenrod Yellow",
"f c NoSuchColour",
"abcdef"
};
)"));
    host::Graphic g;
    std::string why;
    ASSERT_TRUE(platform::readPicture(file, g, &why)) << why;
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.pixels->argb, (Pixels{0xFF4682B4u, 0xFF7F7F7Fu, 0xFFF8F8FFu, 0xFF528B8Bu, 0xFFFAFAD2u, 0xFF000000u}));
}

// ---- refusals

std::uint32_t crc32(const Bytes& b, std::size_t from)
{
    // The bitwise form of the CRC-32 that PNG uses. The mask 0u - (c & 1u) is all ones when the
    // low bit is set and zero otherwise, so the polynomial is applied without a branch. Starting
    // at `from` lets a caller leave out the chunk length, which the checksum does not cover.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < b.size(); ++i) {
        c ^= b[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// PNG numbers have their high byte first, unlike those of BMP: 13 is written as 00 00 00 0D.
void be32(Bytes& b, std::uint32_t v)
{
    for (int k = 3; k >= 0; --k)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// A well-formed PNG whose header claims the given size, with no pixel data.
Bytes pngClaiming(std::uint32_t w, std::uint32_t h)
{
    Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    be32(f, 13);
    // Remembers where the chunk type begins, because the CRC covers type and data but not the
    // length before them.
    const std::size_t type = f.size();
    f.insert(f.end(), {'I', 'H', 'D', 'R'});
    be32(f, w);
    be32(f, h);
    // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing.
    f.insert(f.end(), {8, 6, 0, 0, 0});
    be32(f, crc32(f, type));
    // Empty IDAT and IEND chunks, so the header is all that can be wrong.
    for (const char* name : {"IDAT", "IEND"}) {
        be32(f, 0);
        const std::size_t at = f.size();
        f.insert(f.end(), name, name + 4);
        be32(f, crc32(f, at));
    }
    return f;
}

struct BadCase {
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    // Makes the bad input under `dir` and gives its path.
    std::function<std::string(const PictureFileTest&)> make;
};

class BadPicture : public PictureFileTest, public ::testing::WithParamInterface<BadCase> {};

// Fills the Graphic with recognisable values beforehand, which shows that a refused read leaves
// the caller's picture alone instead of clearing or half filling it. A reason must be given in
// every case.
TEST_P(BadPicture, RefusedAndGraphicUntouched)
{
    const std::string file = GetParam().make(*this);
    host::Graphic g;
    g.source = "before";
    g.width = 7;
    std::string why;
    EXPECT_FALSE(platform::readPicture(file, g, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(g.source, "before");
    EXPECT_EQ(g.width, 7);
    EXPECT_EQ(g.pixels, nullptr);
}

// `keep` must not exceed the length, since resize would otherwise append zeros instead of
// shortening.
Bytes cut(Bytes b, std::size_t keep)
{
    b.resize(keep);
    return b;
}

Bmp hugeBmp()
{
    Bmp b;
    // The header claims rows of 300,000 bytes, 30,000,000,000 in all and more than 32 bits can
    // count, while 64 bytes follow.
    b.width = 100000, b.height = 100000, b.bpp = 24;
    b.pixels = Bytes(64, 0);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadPicture,
    ::testing::Values(
        BadCase{"Missing", [](const PictureFileTest& t) { return t.path("none.bmp"); }},
        BadCase{"Empty", [](const PictureFileTest& t) { return t.put("e.bmp", std::string()); }},
        BadCase{"Directory",
                [](const PictureFileTest& t) {
                    fs::create_directory(t.path("d.bmp"));
                    return t.path("d.bmp");
                }},
        // Opening a FIFO for reading would wait for a writer.
        BadCase{"Fifo",
                [](const PictureFileTest& t) {
                    EXPECT_EQ(::mkfifo(t.path("f.bmp").c_str(), 0600), 0);
                    return t.path("f.bmp");
                }},
        BadCase{"NotAnImage", [](const PictureFileTest& t) { return t.put("n.bmp", std::string("hello, world\n")); }},
        BadCase{"BmpHeaderOnly",
                [](const PictureFileTest& t) { return t.put("h.bmp", cut(direct(24, false).file, 20)); }},
        BadCase{"BmpTruncatedPixels",
                [](const PictureFileTest& t) {
                    const Bytes f = direct(24, false).file;
                    // Rows are 16 bytes, so the last one stored keeps only its first half. In this
                    // bottom-up file that is the top row of the picture.
                    return t.put("t.bmp", cut(f, f.size() - 8));
                }},
        BadCase{"BmpTruncatedPalette",
                [](const PictureFileTest& t) {
                    // The 256 entries would end at byte 14 + 40 + 1024 = 1078, so keeping 200 cuts
                    // the file in the middle of its palette.
                    return t.put("tp.bmp", cut(indexed(8, kRamp256, [](int, int) { return 0u; }).file, 200));
                }},
        BadCase{"BmpRleWithoutEnd",
                [](const PictureFileTest& t) {
                    Bmp b;
                    b.width = 4, b.height = 2, b.bpp = 8, b.compression = 1, b.palette = {0};
                    // The run fills the bottom row and 0,0 ends it, but the second row and the
                    // closing pair 0,1 never come.
                    b.pixels = {4, 0, 0, 0};
                    return t.put("r.bmp", bmpFile(b));
                }},
        BadCase{"BmpHuge", [](const PictureFileTest& t) { return t.put("big.bmp", bmpFile(hugeBmp())); }},
        BadCase{"BmpUnsupportedDepth",
                [](const PictureFileTest& t) {
                    Bmp b;
                    // A row of one 7-bit pixel is padded to four bytes, so the pixel data has the
                    // right length and the depth alone is wrong.
                    b.width = 1, b.height = 1, b.bpp = 7, b.pixels = Bytes(4, 0);
                    return t.put("d7.bmp", bmpFile(b));
                }},
        BadCase{"PngTruncated",
                [](const PictureFileTest& t) {
                    PngSpec s{16, 16, PNG_COLOR_TYPE_RGB, 8, Bytes(std::size_t{16} * 16 * 3, 77), {}, {}};
                    // libpng first writes the whole file, so the half that is kept is valid up to
                    // the cut.
                    EXPECT_TRUE(writePng(t.path("full.png"), s));
                    std::ifstream in(t.path("full.png"), std::ios::binary);
                    const Bytes f((std::istreambuf_iterator<char>(in)), {});
                    return t.put("t.png", cut(f, f.size() / 2));
                }},
        BadCase{"PngBadLastCrc",
                [](const PictureFileTest& t) {
                    Bytes f = pngClaiming(1, 1);
                    f.back() ^= 1;
                    return t.put("c.png", f);
                }},
        BadCase{"PngHuge", [](const PictureFileTest& t) { return t.put("big.png", pngClaiming(100000, 100000)); }},
        BadCase{"PngSignatureOnly", [](const PictureFileTest& t) { return t.put("s.png", cut(pngClaiming(1, 1), 8)); }},
        BadCase{"XpmHuge",
                [](const PictureFileTest& t) {
                    return t.put("big.xpm",
                                 std::string("/* XPM */\nstatic char *x[] = {\"100000 100000 1 1\", \". c red\"};\n"));
                }},
        // Decoded whole before they are reduced, so held to the budget.
        BadCase{"XpmOverBudget",
                [](const PictureFileTest& t) {
                    return t.put("b.xpm",
                                 std::string("/* XPM */\nstatic char *x[] = {\"4097 4097 1 1\", \". c red\"};\n"));
                }},
        BadCase{"BmpRleOverBudget",
                [](const PictureFileTest& t) {
                    Bmp b;
                    b.width = 5000, b.height = 5000, b.bpp = 8, b.compression = 1, b.palette = {0};
                    // The stream consists of its end marker, so it is not cut off as in
                    // BmpRleWithoutEnd. At four bytes a pixel, 5000x5000 would take 100,000,000
                    // bytes.
                    b.pixels = {0, 1};
                    return t.put("rb.bmp", bmpFile(b));
                }},
        BadCase{"XpmShortRow",
                [](const PictureFileTest& t) {
                    return t.put("s.xpm",
                                 std::string("/* XPM */\nstatic char *x[] = {\"3 1 1 1\", \". c red\", \"..\"};\n"));
                }},
        BadCase{"XpmMissingRows",
                [](const PictureFileTest& t) {
                    return t.put("m.xpm",
                                 std::string("/* XPM */\nstatic char *x[] = {\"2 2 1 1\", \". c red\", \"..\"};\n"));
                }},
        BadCase{"XpmUnknownPixel",
                [](const PictureFileTest& t) {
                    // The row has the right length, but '#' is missing from the colour table. That
                    // refuses the file, whereas an unknown colour name in the table merely becomes
                    // black.
                    return t.put("u.xpm",
                                 std::string("/* XPM */\nstatic char *x[] = {\"2 1 1 1\", \". c red\", \".#\"};\n"));
                }},
        BadCase{"XpmUnterminatedString",
                [](const PictureFileTest& t) {
                    return t.put("q.xpm", std::string("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \". c red\", \"."));
                }}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST_F(PictureFileTest, HugeClaimIsNamedAsSuch)
{
    host::Graphic g;
    std::string why;
    EXPECT_FALSE(platform::readPicture(put("big.bmp", bmpFile(hugeBmp())), g, &why));
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
    // At four bytes a pixel 20000x1 needs only 80,000 bytes, so this refusal comes from the length
    // of a side and not from the memory the picture would take.
    EXPECT_FALSE(platform::readPicture(put("big.png", pngClaiming(20000, 1)), g, &why));
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
}

// ---- pictures larger than they are shown

// 40x20: the left half red, the right half blue; kept at 4x2 in a box of 4x4.
constexpr int kWide = 40, kHigh = 20;
// The box of 4x4 shrinks both sides by ten, so each kept pixel covers a 10x10 block. The edge at x
// = 20 falls between two blocks, and no kept pixel mixes the colours.
std::uint32_t halves(int x, int) { return x < kWide / 2 ? 0xFF0000u : 0x0000FFu; }

Bmp halvesBmp(bool topDown)
{
    Bmp b;
    b.width = kWide, b.height = topDown ? -kHigh : kHigh, b.bpp = 24;
    // All rows are alike, so the row number needs no flipping for either direction.
    b.pixels = packRows(kWide, kHigh, 24, [](int x, int r) { return halves(x, r); });
    return b;
}

Bytes halvesRle()
{
    Bmp b;
    b.width = kWide, b.height = kHigh, b.bpp = 8, b.compression = 1, b.palette = {0xFF0000, 0x0000FF};
    // Each row is a run of 20 pixels of entry 0, a run of 20 of entry 1 and an end-of-row pair.
    // The pair 0,1 after the loop closes the picture.
    for (int r = 0; r < kHigh; ++r)
        b.pixels.insert(b.pixels.end(), {kWide / 2, 0, kWide / 2, 1, 0, 0});
    b.pixels.insert(b.pixels.end(), {0, 1});
    return bmpFile(b);
}

PngSpec halvesPng(bool interlaced)
{
    PngSpec s{kWide, kHigh, PNG_COLOR_TYPE_RGB, 8, {}, {}, {}, interlaced};
    for (int y = 0; y < kHigh; ++y)
        for (int x = 0; x < kWide; ++x)
            for (int k = 2; k >= 0; --k)
                s.rows.push_back(static_cast<std::uint8_t>(halves(x, y) >> (8 * k)));
    return s;
}

std::string halvesXpm()
{
    // The size "40 20" is spelled out in the text and has to be changed along with kWide and
    // kHigh.
    std::string x = "/* XPM */\nstatic char *x[] = {\n\"40 20 2 1\",\n\"r c red\",\n\"b c blue\",\n";
    for (int y = 0; y < kHigh; ++y)
        x += "\"" + std::string(kWide / 2, 'r') + std::string(kWide / 2, 'b') + "\",\n";
    return x + "};\n";
}

struct FitCase {
    friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::function<std::string(const PictureFileTest&)> make;
};

class KeptAtTheShownSize : public PictureFileTest, public ::testing::WithParamInterface<FitCase> {};

// The Graphic must report the 40x20 of the file while its pixels are reduced to fit the box with
// the proportions kept, hence 4x2 and not 4x4. Formats that decode row by row and those decoded
// whole have to give the same eight pixels.
TEST_P(KeptAtTheShownSize, ReducedWhileTheFileKeepsItsSize)
{
    const std::string file = GetParam().make(*this);
    host::Graphic g;
    std::string why;
    ASSERT_TRUE(platform::readPicture(file, g, &why, {4, 4})) << why;
    EXPECT_EQ(g.width, kWide);
    EXPECT_EQ(g.height, kHigh);
    ASSERT_NE(g.pixels, nullptr);
    EXPECT_EQ(g.pixels->width, 4);
    EXPECT_EQ(g.pixels->height, 2);
    const std::uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    EXPECT_EQ(g.pixels->argb, (Pixels{red, red, blue, blue, red, red, blue, blue}));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KeptAtTheShownSize,
    ::testing::Values(
        FitCase{"BmpBottomUp", [](const PictureFileTest& t) { return t.put("h.bmp", bmpFile(halvesBmp(false))); }},
        FitCase{"BmpTopDown", [](const PictureFileTest& t) { return t.put("h.bmp", bmpFile(halvesBmp(true))); }},
        FitCase{"BmpRunLength", [](const PictureFileTest& t) { return t.put("h.bmp", halvesRle()); }},
        FitCase{"Png",
                [](const PictureFileTest& t) {
                    EXPECT_TRUE(writePng(t.path("h.png"), halvesPng(false)));
                    return t.path("h.png");
                }},
        FitCase{"PngInterlaced",
                [](const PictureFileTest& t) {
                    EXPECT_TRUE(writePng(t.path("h.png"), halvesPng(true)));
                    return t.path("h.png");
                }},
        FitCase{"Xpm", [](const PictureFileTest& t) { return t.put("h.xpm", halvesXpm()); }}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(PictureFileTest, ClearPixelsLendNoColourWhenReduced)
{
    ASSERT_TRUE(writePng(path("a.png"), {2, 1, PNG_COLOR_TYPE_RGBA, 8, {255, 0, 0, 255, 0, 0, 255, 0}, {}, {}}));
    host::Graphic g;
    std::string why;
    ASSERT_TRUE(platform::readPicture(path("a.png"), g, &why, {1, 1})) << why;
    // One opaque red and one fully clear blue pixel merge into one. Alpha is the mean of 255 and
    // 0, rounded up to 0x80, while colours are weighted by alpha, so red stays at full strength
    // and no blue shows.
    EXPECT_EQ(g.pixels->argb, (Pixels{0x80FF0000u}));
}

TEST_F(PictureFileTest, SmallerThanTheBoxIsKeptWhole)
{
    const std::string file = put("p.bmp", direct(24, false).file);
    host::Graphic g;
    std::string why;
    // The fit is an upper limit: a 5x3 picture is not enlarged to fill 25x24.
    ASSERT_TRUE(platform::readPicture(file, g, &why, {25, 24})) << why;
    EXPECT_EQ(g.pixels->width, 5);
    EXPECT_EQ(g.pixels->height, 3);
}

// Just over the budget: read all the same, reduced row by row to fit it.
TEST_F(PictureFileTest, OverTheBudgetIsReducedToIt)
{
    constexpr std::uint32_t side = 4097;
    std::string rows;
    // Every PNG row starts with a filter byte, here 0 for none, followed by three bytes per pixel:
    // 1 + 4097 * 3 = 12,292. The first 2048 rows are white and the rest black.
    for (std::uint32_t y = 0; y < side; ++y)
        rows += '\0' + std::string(std::size_t{side} * 3, y < side / 2 ? '\xff' : '\0');
    zent_test::writeBytes(path("big.png"), zent_test::pngFile(side, side, rows));
    host::Graphic g;
    std::string why;
    ASSERT_TRUE(platform::readPicture(path("big.png"), g, &why)) << why;
    EXPECT_EQ(g.width, static_cast<int>(side));
    EXPECT_EQ(g.height, static_cast<int>(side));
    const auto& pic = *g.pixels;
    // Four bytes per kept pixel, multiplied in 64 bits. The lower bound of 4000 on the width makes
    // sure that the picture loses only a little, as halving it would also meet the budget.
    EXPECT_LE(std::uint64_t(pic.width) * pic.height * 4, platform::kPictureBudgetBytes);
    EXPECT_GE(pic.width, 4000);
    EXPECT_EQ(pic.width, pic.height);
    // White first and black last shows that the rows kept their order through the reduction.
    EXPECT_EQ(pic.argb.front(), 0xFFFFFFFFu);
    EXPECT_EQ(pic.argb.back(), 0xFF000000u);
}

// ---- the cache shared by every object that names a file

TEST_F(PictureFileTest, CacheDecodesAFileOnceUntilItChanges)
{
    platform::PictureCache cache;
    const std::string file = put("p.bmp", direct(24, false).file);
    host::Graphic a, b, c, d;
    std::string why;
    ASSERT_TRUE(cache.read(file, a, &why, {})) << why;
    ASSERT_TRUE(cache.read(file, b, &why, {})) << why;
    // Compares the pointers, not the pixels: both Graphics must share one decoded picture.
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(b.source, file);
    EXPECT_EQ(b.width, 5);

    ASSERT_TRUE(cache.read(file, c, &why, {2, 2})) << why;  // another size is another picture
    EXPECT_NE(c.pixels, a.pixels);
    EXPECT_EQ(c.pixels->width, 2);

    // The new file has another length as well as another depth, 114 bytes against 102. Since `a`
    // still holds the old pixels, the new ones can't land at the same address and make the pointer
    // check below pass by chance.
    put("p.bmp", direct(32, true).file);
    ASSERT_TRUE(cache.read(file, d, &why, {})) << why;
    EXPECT_NE(d.pixels, a.pixels);
    EXPECT_EQ(d.depth, 32);

    put("p.bmp", std::string("no longer a picture"));
    // Starts as a copy of the last good picture, so the checks show that a failed read through the
    // cache leaves the caller's Graphic as it was.
    host::Graphic kept = d;
    EXPECT_FALSE(cache.read(file, kept, &why, {}));
    EXPECT_EQ(kept.pixels, d.pixels);
    EXPECT_FALSE(why.empty());
}

// A reader that refuses every file, counting its reads.
int refusals = 0;
// Matches the reader signature PictureCache accepts. It writes through `why` unchecked, so the
// cache has to pass a valid string.
bool refuseAll(const std::string&, host::Graphic&, std::string* why, platform::PictureFit)
{
    ++refusals;
    *why = "bad PNG: truncated PNG";
    return false;
}

TEST_F(PictureFileTest, CacheRemembersARefusalUntilTheFileChanges)
{
    refusals = 0;
    platform::PictureCache cache(refuseAll);
    const std::string file = put("p.png", std::string("cut short"));
    // Sixteen objects ask for the same bad file, each with a fresh Graphic and an empty reason, so
    // the reason has to come from the cache while the reader runs only once.
    for (int button = 0; button < 16; ++button) {
        host::Graphic g;
        std::string why;
        EXPECT_FALSE(cache.read(file, g, &why, {}));
        EXPECT_EQ(why, "bad PNG: truncated PNG");  // told again every time
        EXPECT_EQ(g.pixels, nullptr);
    }
    EXPECT_EQ(refusals, 1);

    host::Graphic g;
    std::string why;
    EXPECT_FALSE(cache.read(file, g, &why, {2, 2}));  // another size is another read
    EXPECT_EQ(refusals, 2);
    // The text differs in length from the first one. Asking with the default fit again hits the
    // entry that was refused before, so the third read can only come from the changed file.
    put("p.png", std::string("cut shorter"));
    EXPECT_FALSE(cache.read(file, g, &why, {}));
    EXPECT_EQ(refusals, 3);
}

TEST_F(PictureFileTest, CacheReadsAFixedFileAfterARefusal)
{
    platform::PictureCache cache;
    const Bytes good = direct(24, false).file;
    // The file loses its last 8 bytes and then gets them back, which checks that a remembered
    // refusal doesn't outlive the broken content.
    const std::string file = put("p.bmp", cut(good, good.size() - 8));
    host::Graphic g;
    std::string why;
    EXPECT_FALSE(cache.read(file, g, &why, {}));
    put("p.bmp", good);
    ASSERT_TRUE(cache.read(file, g, &why, {})) << why;
    EXPECT_EQ(g.width, 5);
}

// Reads every file but one whose name says "bad", counting its reads; called from
// several threads at once.
std::atomic<int> reads{0};
// Gives each good file a new, empty PictureData, because the cache tests need a pixel object that
// can be held and released but no real pixels.
bool readAllButBad(const std::string& path, host::Graphic& out, std::string* why, platform::PictureFit)
{
    ++reads;
    if (path.find("bad") != std::string::npos) {
        *why = "not a picture";
        return false;
    }
    out.source = path;
    out.pixels = std::make_shared<host::PictureData>();
    return true;
}

TEST_F(PictureFileTest, CacheReadsAheadForTheReadsThatFollow)
{
    reads = 0;
    platform::PictureCache cache(readAllButBad);
    std::vector<std::string> files;
    // a.png is listed twice, and bad-none.png only gets a path and is never created.
    for (const char* name : {"a.png", "b.png", "bad.png", "a.png", "bad-none.png"})
        files.push_back(name == std::string("bad-none.png") ? path(name) : put(name, std::string(name)));
    cache.readAhead(files, {});
    // The three reads are a.png, b.png and bad.png. The refusal of bad.png counts as a read and is
    // remembered like a success.
    EXPECT_EQ(reads, 3);  // each file once, a missing one left to its own read

    host::Graphic a, again;
    std::string why;
    ASSERT_TRUE(cache.read(files[0], a, &why, {}));
    EXPECT_EQ(a.source, files[0]);
    EXPECT_NE(a.pixels, nullptr);
    ASSERT_TRUE(cache.read(files[1], again, &why, {}));
    EXPECT_FALSE(cache.read(files[2], again, &why, {}));
    EXPECT_EQ(why, "not a picture");
    // Two hits and one remembered refusal have added no reads. The missing file then costs one of
    // its own and brings the count to 4.
    EXPECT_EQ(reads, 3);
    EXPECT_FALSE(cache.read(files[4], again, &why, {}));
    EXPECT_EQ(reads, 4);

    // Pixels read ahead are held only until they are asked for.
    again = {};
    a = {};
    ASSERT_TRUE(cache.read(files[1], again, &why, {}));
    EXPECT_EQ(reads, 5);
}

// ---- the walk over a PNG's chunks before its pixels are decoded

Bytes chunk(const char* type, const Bytes& data)
{
    // Layout is length, type, data, CRC. The length counts the data alone, so an empty chunk still
    // takes 12 bytes.
    Bytes c;
    be32(c, static_cast<std::uint32_t>(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // Skips the four length bytes, leaving the type and data that the CRC is computed over.
    Bytes typed(c.begin() + 4, c.end());
    be32(c, crc32(typed, 0));
    return c;
}

// A 1x1 PNG as a list of chunks, `extra` put before the IEND.
Bytes pngWith(const Bytes& extra)
{
    Bytes f = pngClaiming(1, 1);
    // The two empty chunks take 12 bytes each. What remains is 33 bytes: the signature and the
    // IHDR chunk.
    f.resize(f.size() - 24);            // its empty IDAT and IEND
    const Bytes row = {0, 1, 2, 3, 4};  // filter byte and one RGBA pixel
    Bytes packed(compressBound(row.size()));
    // Goes into compress as the room available and comes back as the length used, after which the
    // buffer is trimmed to it.
    uLongf n = packed.size();
    EXPECT_EQ(compress(packed.data(), &n, row.data(), row.size()), Z_OK);
    packed.resize(n);
    for (const Bytes& c : {chunk("IDAT", packed), extra, chunk("IEND", {})})
        f.insert(f.end(), c.begin(), c.end());
    return f;
}

struct ChunkCase {
    friend void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::function<Bytes()> make;
    const char* refusal;  // nullptr: intact
};

class PngChunks : public ::testing::TestWithParam<ChunkCase> {};

// Runs the same bytes through the chunk walk and then the full decoder. The walk must name the
// exact fault, and both must agree on whether the file is acceptable.
TEST_P(PngChunks, FoundBrokenBeforeDecoding)
{
    const Bytes f = GetParam().make();
    std::string why;
    const bool intact = platform::pngChunksIntact(
        f.size(),
        [&f](std::uint64_t at, void* out, std::size_t n) {
            // The order matters: once `at` is known to lie within the file, the subtraction can't
            // wrap around. Testing at + n instead could overflow for a huge length taken from a
            // damaged chunk.
            if (at > f.size() || n > f.size() - at)
                return false;
            std::copy_n(f.begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<std::uint8_t*>(out));
            return true;
        },
        &why);
    if (GetParam().refusal) {
        EXPECT_FALSE(intact);
        EXPECT_EQ(why, GetParam().refusal);
    } else {
        EXPECT_TRUE(intact) << why;
    }
    // The decoder agrees: what the walk passes is read, what it refuses is not.
    host::PictureData pixels;
    int depth = 0;
    std::string decoded;
    EXPECT_EQ(platform::decodePicture(f.data(), f.size(), pixels, depth, &decoded), GetParam().refusal == nullptr)
        << decoded;
}

Bytes flipped(Bytes b, std::size_t fromEnd)
{
    // `fromEnd` counts from 1, the last byte; 0 would point past the end.
    b[b.size() - fromEnd] ^= 0x10;
    return b;
}

// The distances rely on the IEND chunk taking the last 12 bytes. Cutting 6 leaves its length and
// half its type, cutting 20 also removes the CRC and four data bytes of IDAT, and cutting 12 drops
// IEND exactly, which still counts as truncated. Flipping byte 1 from the end damages the CRC of
// IEND, byte 13 that of IDAT.
INSTANTIATE_TEST_SUITE_P(
    Files, PngChunks,
    ::testing::Values(
        ChunkCase{"Whole", [] { return pngWith({}); }, nullptr},
        ChunkCase{"BytesAfterTheEnd",
                  [] {
                      Bytes f = pngWith({});
                      // IEND ends the walk, so whatever follows it is not taken for another chunk.
                      f.insert(f.end(), {1, 2, 3});
                      return f;
                  },
                  nullptr},
        // The decoder drops an ancillary chunk whose CRC is wrong and goes on.
        ChunkCase{"AncillaryWithAWrongCrc",
                  [] {
                      // The last byte of the chunk belongs to its CRC, so the text itself stays
                      // whole. A wrong CRC is tolerated here but not in IDAT or IEND.
                      return pngWith(flipped(chunk("tEXt", {'a', 0, 'b'}), 1));
                  },
                  nullptr},
        ChunkCase{"CutInItsLastChunk", [] { return cut(pngWith({}), pngWith({}).size() - 6); }, "truncated PNG"},
        ChunkCase{"CutInItsPixels", [] { return cut(pngWith({}), pngWith({}).size() - 20); }, "truncated PNG"},
        ChunkCase{"WithoutAnEnd", [] { return cut(pngWith({}), pngWith({}).size() - 12); }, "truncated PNG"},
        ChunkCase{"WrongLastCrc", [] { return flipped(pngWith({}), 1); }, "IEND chunk has a wrong CRC"},
        ChunkCase{"WrongPixelsCrc", [] { return flipped(pngWith({}), 13); }, "IDAT chunk has a wrong CRC"},
        ChunkCase{"LengthPastTheLimit",
                  [] {
                      Bytes f = pngWith({});
                      f.resize(f.size() - 12);
                      // PNG limits a chunk length to 0x7FFFFFFF, and this is one more. The file
                      // also ends long before that length, yet the reason expected is the
                      // excessive length, not truncation.
                      be32(f, 0x80000000u);
                      f.insert(f.end(), {'I', 'E', 'N', 'D', 0, 0, 0, 0});
                      return f;
                  },
                  "IEND chunk too long"}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

}  // namespace
