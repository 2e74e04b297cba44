// SPDX-License-Identifier: MIT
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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/common/PngChunks.h"
#include "platform/common/XColorNames.h"

namespace platform {

namespace {

using Bytes = const std::uint8_t*;

// Returns false so that a caller can set the reason and fail in one statement. A null `why` means
// that nobody wants the reason.
bool failWith(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return false;
}

std::string sizeText(std::int64_t w, std::int64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Takes 64-bit sides so that sizes straight from a file header can be tested before they are
// narrowed to int or multiplied.
bool sizeAllowed(std::int64_t w, std::int64_t h, std::string* why)
{
    if (w <= 0 || h <= 0)
        return failWith(why, "picture has no pixels");
    if (w > kMaxPictureSide || h > kMaxPictureSide)
        return failWith(why, "picture too large (" + sizeText(w, h) + ")");
    return true;
}

// Counts four bytes a pixel, the size of one ARGB value. Both sides should have passed sizeAllowed
// or come from int, so that the product stays within 64 bits.
bool fitsBudget(std::int64_t w, std::int64_t h) { return static_cast<std::uint64_t>(w * h) * 4 <= kPictureBudgetBytes; }

// For a format that is decoded whole before it is reduced.
bool wholeAllowed(std::int64_t w, std::int64_t h, std::string* why)
{
    if (!sizeAllowed(w, h, why))
        return false;
    if (!fitsBudget(w, h))
        return failWith(why, "picture too large to read in this format (" + sizeText(w, h) + ")");
    return true;
}

// The size a picture is kept at: fitted into the box as the host fits it when drawing
// (never enlarged, sides in proportion), then within the budget.
void keptSize(int w, int h, PictureFit fit, int& ow, int& oh)
{
    ow = w, oh = h;
    // A 400x200 picture in a 100x100 box: the full height would need a width of 100*400/200 = 200,
    // which is too wide, so the width becomes 100 and the height 100*200/400 = 50. A 200x400 one
    // gives 50 and keeps the full height of 100. A box with a zero side sets no limit.
    if (fit.width > 0 && fit.height > 0 && (w > fit.width || h > fit.height)) {
        const std::int64_t rw = std::int64_t{fit.height} * w / h;
        if (rw <= fit.width)
            ow = static_cast<int>(rw), oh = fit.height;
        else
            ow = fit.width, oh = static_cast<int>(std::int64_t{fit.width} * h / w);
    }
    if (!fitsBudget(ow, oh)) {
        // Area grows with the square of the side, so both sides shrink by the square root of the
        // ratio. The loop below makes up for any rounding that still leaves the picture over the
        // budget, taking from the longer side.
        const double s = std::sqrt(static_cast<double>(kPictureBudgetBytes) / 4 / (double(ow) * oh));
        ow = static_cast<int>(ow * s), oh = static_cast<int>(oh * s);
        while (!fitsBudget(ow, oh))
            (ow > oh ? ow : oh) -= 1;
    }
    // A very flat picture can round to nothing: 1000x1 in a 100x100 box gives a height of
    // 100*1/1000 = 0.
    ow = std::max(ow, 1), oh = std::max(oh, 1);
}

// Fills with 0, which is fully transparent, so pixels that a decoder leaves out stay clear.
void allocate(host::PictureData& pic, std::int64_t w, std::int64_t h)
{
    pic.width = static_cast<int>(w);
    pic.height = static_cast<int>(h);
    pic.argb.assign(static_cast<std::size_t>(w * h), 0);
}

// What a file says of its picture, whatever size it is kept at.
struct Shape {
    // These are the file's own measures. The pixels may be smaller, so do not use them to index
    // the pixel array.
    int width = 0, height = 0, depth = 0;
};

// Takes a picture's rows, top first, and keeps it at the size asked for: each kept
// pixel is the mean of those it stands for, weighted by their alpha so that clear
// pixels lend no colour. Only one row of the full picture is held at a time.
class Shrinker {
public:
    // The output must be no larger than the source on either side, as keptSize ensures. `out` is
    // kept by reference and must outlive this object.
    Shrinker(int srcW, int srcH, int outW, int outH, host::PictureData& out)
        : srcW_(srcW), srcH_(srcH), outW_(outW), outH_(outH), out_(out)
    {
        allocate(out, outW, outH);
        if (same())
            return;
        column_.resize(static_cast<std::size_t>(srcW));
        perColumn_.assign(static_cast<std::size_t>(outW), 0);
        for (int x = 0; x < srcW; ++x) {
            // Gives each source column its output column, once for all rows. From 5 columns to 2
            // the map is 0, 0, 0, 1, 1, so perColumn_ becomes 3 and 2; the cells need not stand
            // for equal numbers of pixels.
            column_[x] = static_cast<int>(std::int64_t{x} * outW / srcW);
            ++perColumn_[column_[x]];
        }
        sums_.assign(static_cast<std::size_t>(outW) * 4, 0);
    }

    void row(const std::uint32_t* px)
    {
        // At full size the row is copied as it is, which also keeps the colour of clear pixels;
        // averaging would turn them into 0.
        if (same()) {
            std::memcpy(out_.argb.data() + std::size_t(y_) * srcW_, px, std::size_t(srcW_) * 4);
            ++y_;
            return;
        }
        for (int x = 0; x < srcW_; ++x) {
            const std::uint32_t p = px[x];
            const std::uint64_t a = p >> 24;
            // Four sums per output pixel: alpha, then red, green and blue, each multiplied by the
            // alpha of its pixel. They are 64 bits wide so that large cells do not overflow.
            std::uint64_t* s = sums_.data() + std::size_t{4} * column_[x];
            s[0] += a;
            s[1] += a * (p >> 16 & 0xFF);
            s[2] += a * (p >> 8 & 0xFF);
            s[3] += a * (p & 0xFF);
        }
        const int band = outRow(y_);
        ++bandRows_;
        ++y_;
        // A band is written as soon as the next row belongs to another one, or after the last
        // source row. The caller must therefore hand over exactly srcH_ rows, or the last band is
        // not written.
        if (y_ == srcH_ || outRow(y_) != band)
            flush(band);
    }

private:
    bool same() const { return srcW_ == outW_ && srcH_ == outH_; }
    int outRow(int y) const { return static_cast<int>(std::int64_t{y} * outH_ / srcH_); }

    void flush(int band)
    {
        std::uint32_t* out = out_.argb.data() + std::size_t(band) * outW_;
        for (int x = 0; x < outW_; ++x) {
            std::uint64_t* s = sums_.data() + std::size_t{4} * x;
            // `n` counts the source pixels of the cell. Alpha is divided by `n` but colours by the
            // alpha sum: an opaque red pixel beside a clear one gives alpha (255+1)/2 = 128 and
            // red still 255. With no alpha at all the pixel is 0, which also avoids dividing by
            // zero.
            const std::uint64_t n = std::uint64_t(perColumn_[x]) * bandRows_, a = s[0];
            out[x] = a == 0 ? 0
                            : static_cast<std::uint32_t>((a + n / 2) / n << 24 | (s[1] + a / 2) / a << 16 |
                                                         (s[2] + a / 2) / a << 8 | (s[3] + a / 2) / a);
            // The same sums serve the next band, so they must start from zero again.
            s[0] = s[1] = s[2] = s[3] = 0;
        }
        bandRows_ = 0;
    }

    int srcW_, srcH_, outW_, outH_;
    host::PictureData& out_;
    // `y_` is the next source row expected, and `bandRows_` the number of rows added up since the
    // last flush.
    int y_ = 0, bandRows_ = 0;
    std::vector<int> column_, perColumn_;
    std::vector<std::uint64_t> sums_;
};

// A picture decoded whole, kept at its reduced size.
void reduce(host::PictureData& pic, PictureFit fit)
{
    int ow, oh;
    keptSize(pic.width, pic.height, fit, ow, oh);
    if (ow == pic.width && oh == pic.height)
        return;
    // The reduced picture goes into its own buffer because the rows are still being read from
    // `pic`; it takes the place of `pic` only when complete.
    host::PictureData out;
    Shrinker shrink(pic.width, pic.height, ow, oh, out);
    for (int y = 0; y < pic.height; ++y)
        shrink.row(pic.argb.data() + std::size_t(y) * pic.width);
    pic = std::move(out);
}

// Where a picture's bytes come from: a file read piece by piece, or memory.
class Source {
public:
    virtual ~Source() = default;
    std::uint64_t size() const { return size_; }
    // Exactly `n` bytes from `at`, or false.
    virtual bool read(std::uint64_t at, void* out, std::size_t n, std::string* why) = 0;
    // The whole of it in memory, held in `keep` where it must be copied.
    virtual bool whole(std::vector<std::uint8_t>& keep, Bytes& data, std::string* why) = 0;

protected:
    // Subtracts rather than adding `at` and `n`, whose sum could wrap round for an offset taken
    // from a broken file.
    bool inside(std::uint64_t at, std::size_t n) const { return at <= size_ && n <= size_ - at; }
    std::uint64_t size_ = 0;
};

class MemorySource final : public Source {
public:
    // Only borrows the bytes, so the caller must keep them in place as long as this source is
    // used.
    MemorySource(Bytes data, std::size_t size) : data_(data) { size_ = size; }
    bool read(std::uint64_t at, void* out, std::size_t n, std::string* why) override
    {
        if (!inside(at, n))
            return failWith(why, "truncated file");
        if (n > 0)  // an empty table may have no memory at all
            std::memcpy(out, data_ + at, n);
        return true;
    }
    bool whole(std::vector<std::uint8_t>&, Bytes& data, std::string*) override
    {
        // No copy is needed here, so `keep` is left alone and the pointer is the caller's own
        // memory.
        data = data_;
        return true;
    }

private:
    Bytes data_;
};

class FileSource final : public Source {
public:
    // Takes over the descriptor and closes it when destroyed. Copying is ruled out below, since
    // two copies would close it twice.
    FileSource(int fd, std::uint64_t size) : fd_(fd) { size_ = size; }
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool read(std::uint64_t at, void* out, std::size_t n, std::string* why) override
    {
        if (!inside(at, n))
            return failWith(why, "truncated file");
        auto* p = static_cast<char*>(out);
        while (n > 0) {
            // pread takes its own offset and may return fewer bytes than asked for, hence the
            // loop. A call broken off by a signal is simply tried again.
            const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return failWith(why, std::string("cannot read: ") + std::strerror(errno));
            // The range was tested against the size noted at opening, so an end of file here means
            // that the file has become shorter since.
            if (got == 0)
                return failWith(why, "file changed while reading");
            p += got, at += static_cast<std::uint64_t>(got), n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    bool whole(std::vector<std::uint8_t>& keep, Bytes& data, std::string* why) override
    {
        // Tested before the buffer is sized, so a huge file is refused without asking for the
        // memory.
        if (size_ > kPictureBudgetBytes)
            return failWith(why, "file too large");
        keep.resize(static_cast<std::size_t>(size_));
        if (!read(0, keep.data(), keep.size(), why))
            return false;
        data = keep.data();
        return true;
    }

private:
    int fd_;
};

std::uint16_t le16(Bytes p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(Bytes p)
{
    // Put together byte by byte, so neither the alignment of `p` nor the byte order of the machine
    // matters. Each byte is widened first because shifting an int by 24 could reach its sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Each part must be within 0 to 255, since a larger one would spill into its neighbour.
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
        // A missing mask has no lowest bit, and the search below would not end. `max` stays 0, and
        // get returns before it divides by it.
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
        // For the mask 0x7C00 the shift is 10 and the maximum 31, so a field of 16 becomes
        // (16*255+15)/31 = 132, and 31 becomes 255. 64 bits are needed because a mask may cover
        // all 32 bits.
        const std::uint64_t c = (v & mask) >> shift;
        return static_cast<std::uint32_t>((c * 255 + max / 2) / max);
    }
};

struct BmpInfo {
    std::int64_t width = 0, height = 0;
    // Set when the header gave a negative height; `height` itself is positive once the header has
    // been accepted.
    bool topDown = false;
    unsigned bpp = 0;
    std::uint32_t compression = BI_RGB;
    std::vector<std::uint32_t> palette;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::uint64_t pixelOffset = 0;
};

bool parseBmpHeader(Source& src, BmpInfo& bi, std::string* why)
{
    const std::uint64_t n = src.size();
    // The 14 bytes of the file header and the first 4 of the next one, which give that header's
    // own size.
    std::uint8_t head[18];
    if (n < sizeof head || !src.read(0, head, sizeof head, nullptr))
        return failWith(why, "truncated BMP header");
    const std::uint32_t declaredOffset = le32(head + 10);
    const std::uint32_t hs = le32(head + 14);
    // Sizes 13 to 15 are refused because the bit depth of the longer form ends at byte 16.
    if (hs < 12 || (hs > 12 && hs < 16))
        return failWith(why, "unknown BMP header size " + std::to_string(hs));
    if (std::uint64_t{14} + hs > n)
        return failWith(why, "truncated BMP header");

    // Nothing past the first 56 bytes of the header is read.
    std::uint8_t h[56] = {};
    // The buffer starts as zeros and takes at most 56 bytes, however long the header claims to be.
    if (!src.read(14, h, std::min<std::size_t>(hs, sizeof h), why))
        return false;
    const bool core = hs == 12;
    std::uint32_t colorsUsed = 0;
    if (core) {
        bi.width = le16(h + 4);
        bi.height = le16(h + 6);
        bi.bpp = le16(h + 10);
    } else {
        // Goes through a signed 32-bit value because a negative height marks a top-down picture.
        // Held in 64 bits, even the lowest value can be negated below.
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
    // Each pair of compression and depth is listed, so the decoders can rely on it: depths up to 8
    // use the palette, and bit fields come only with 16 or 32 bits.
    const std::uint32_t c = bi.compression;
    const unsigned bpp = bi.bpp;
    const bool ok =
        (c == BI_RGB && (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
        (c == BI_RLE8 && bpp == 8) || (c == BI_RLE4 && bpp == 4) ||
        (!os2 && (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && (bpp == 16 || bpp == 32));
    if (!ok)
        return failWith(
            why, "unsupported BMP format (" + std::to_string(bpp) + " bits, compression " + std::to_string(c) + ")");

    // `at` moves past the masks and the palette as they are read, and serves as the start of the
    // pixels when the file declares none.
    std::uint64_t at = 14 + std::uint64_t{hs};
    if (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) {
        const int count = c == BI_ALPHABITFIELDS ? 4 : 3;
        if (hs >= 52) {
            // Later headers carry the masks themselves, the alpha one from 56 bytes on.
            for (int i = 0; i < 3; ++i)
                bi.masks[i] = le32(h + 40 + std::size_t{4} * i);
            if (hs >= 56)
                bi.masks[3] = le32(h + 52);
        } else {
            std::uint8_t m[16];
            // Shorter headers have the masks right behind them, so they count towards the place
            // where the palette or the pixels begin.
            if (at + std::size_t{4} * count > n || !src.read(at, m, std::size_t{4} * count, nullptr))
                return failWith(why, "truncated BMP colour masks");
            for (int i = 0; i < count; ++i)
                bi.masks[i] = le32(m + std::size_t{4} * i);
            at += std::size_t{4} * count;
        }
    } else if (bpp == 16) {
        // Without masks of its own a 16-bit pixel has five bits a colour. The alpha mask stays 0,
        // which makes the pixels opaque.
        bi.masks[0] = 0x7C00, bi.masks[1] = 0x03E0, bi.masks[2] = 0x001F;
    }

    if (bpp <= 8) {
        // Entries take 3 bytes after the 12-byte header and 4 after the others, in the order blue,
        // green, red. A fourth byte is not used.
        const std::size_t entry = core ? 3 : 4;
        // A full palette has two to the power of the depth; the file may state fewer, while 0 or
        // too many mean the full number. With the palette at 54 and the pixels at 118, at most
        // (118-54)/4 = 16 entries of 4 bytes are read.
        std::uint64_t count = std::uint64_t{1} << bpp;
        if (colorsUsed != 0 && colorsUsed < count)
            count = colorsUsed;
        // A palette never reaches into the pixels, whatever the count says.
        if (declaredOffset > at)
            count = std::min<std::uint64_t>(count, (declaredOffset - at) / entry);
        std::vector<std::uint8_t> table(static_cast<std::size_t>(count * entry));
        if (at + table.size() > n || !src.read(at, table.data(), table.size(), nullptr))
            return failWith(why, "truncated BMP palette");
        bi.palette.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < bi.palette.size(); ++i) {
            const Bytes e = table.data() + i * entry;
            bi.palette[i] = rgb(e[2], e[1], e[0]);
        }
        at += table.size();
    }

    bi.pixelOffset = declaredOffset != 0 ? declaredOffset : at;
    // From here on the offset lies inside the file, so the decoders can subtract it from the file
    // size without wrapping below zero.
    if (bi.pixelOffset < 14 + std::uint64_t{hs} || bi.pixelOffset >= n)
        return failWith(why, declaredOffset >= n ? "truncated BMP pixel data" : "bad BMP pixel data offset");
    return true;
}

std::uint32_t paletteColor(const BmpInfo& bi, unsigned index)
{
    // A pixel may name an entry beyond a shortened palette; it is drawn opaque black rather than
    // failing the picture.
    return index < bi.palette.size() ? bi.palette[index] : kOpaque;
}

// `d` holds the pixel data alone.
bool decodeBmpRle(Bytes d, std::size_t n, const BmpInfo& bi, host::PictureData& pic, std::string* why)
{
    if (bi.topDown)
        return failWith(why, "top-down BMP cannot be run-length coded");
    const bool four = bi.compression == BI_RLE4;
    const std::int64_t w = bi.width, h = bi.height;
    std::size_t p = 0;
    std::int64_t x = 0, y = 0;  // y counts from the bottom row

    // Pixels the runs skip stay transparent.
    auto run = [&](std::int64_t count, auto indexAt) {
        if (y < h) {
            // Clips the run at the right edge, yet `x` moves on by the whole count. A run that
            // starts beyond the edge has `end` below its start and draws nothing.
            const std::int64_t end = std::min(x + count, w);
            std::uint32_t* row = pic.argb.data() + (h - 1 - y) * w;
            for (std::int64_t i = x; i < end; ++i)
                row[i] = paletteColor(bi, indexAt(i - x));
        }
        x += count;
    };

    // Ends when all rows are filled, so a file without the closing mark still passes if its last
    // row was ended.
    while (y < h) {
        if (p + 2 > n)
            return failWith(why, "truncated BMP run-length data");
        const unsigned count = d[p], value = d[p + 1];
        p += 2;
        if (count != 0) {
            // In the 4-bit form the two halves of the byte take turns, high half first: a count of
            // 5 with 0x12 gives 1, 2, 1, 2, 1.
            run(count, [&](std::int64_t i) { return four ? (i % 2 == 0 ? value >> 4 : value & 15u) : value; });
        } else if (value == 0) {
            // After a zero count, 0 ends the row, 1 ends the picture, 2 moves right and up by the
            // next two bytes, and a larger value says how many literal pixels follow.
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
            // Five 4-bit pixels take 3 bytes, and with the padding the position moves on by 4.
            // Only the 3 must be there; if the padding is missing, the test at the head of the
            // loop notices the end.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (p + bytes > n)
                return failWith(why, "truncated BMP run-length data");
            const Bytes src = d + p;
            run(value,
                [&](std::int64_t i) { return four ? (i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15u) : src[i]; });
            p += (bytes + 1) & ~std::size_t{1};  // absolute runs keep to 16-bit boundaries
        }
    }
    return true;
}

bool decodeBmp(Source& src, PictureFit fit, host::PictureData& pic, Shape& shape, std::string* why)
{
    BmpInfo bi;
    if (!parseBmpHeader(src, bi, why))
        return false;
    const std::int64_t w = bi.width, h = bi.height;
    const std::uint64_t n = src.size();

    if (bi.compression == BI_RLE4 || bi.compression == BI_RLE8) {
        // Runs may skip about the picture: decoded whole, then reduced.
        if (!wholeAllowed(w, h, why))
            return false;
        // The bytes are read in one go, so their number is limited as well as the size of the
        // picture.
        if (n - bi.pixelOffset > kPictureBudgetBytes)
            return failWith(why, "file too large");
        std::vector<std::uint8_t> data(static_cast<std::size_t>(n - bi.pixelOffset));
        if (!src.read(bi.pixelOffset, data.data(), data.size(), why))
            return false;
        allocate(pic, w, h);
        if (!decodeBmpRle(data.data(), data.size(), bi, pic, why))
            return false;
        reduce(pic, fit);
        shape = {static_cast<int>(w), static_cast<int>(h), static_cast<int>(bi.bpp)};
        return true;
    }

    const std::uint64_t bits = static_cast<std::uint64_t>(w) * bi.bpp;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and (120+31)/32*4 = 16
    // bytes. Three such rows need 2*16+15 = 47 bytes.
    const std::uint64_t stride = (bits + 31) / 32 * 4;
    // The last row's padding is often left off; its pixels may not be.
    const std::uint64_t need = (static_cast<std::uint64_t>(h) - 1) * stride + (bits + 7) / 8;
    // Tested before any buffer is made. It also ensures that the offset of each row below lies
    // inside the file.
    if (need > n - bi.pixelOffset)
        return failWith(why, "truncated BMP pixel data");

    int ow, oh;
    keptSize(static_cast<int>(w), static_cast<int>(h), fit, ow, oh);
    Shrinker shrink(static_cast<int>(w), static_cast<int>(h), ow, oh, pic);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(stride));
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    const Channel red(bi.masks[0]), green(bi.masks[1]), blue(bi.masks[2]), alpha(bi.masks[3]);
    const unsigned bpp = bi.bpp;
    // Limited to 8 bits because shifting by 32 is undefined; the mask is used only for depths up
    // to 8.
    const unsigned indexMask = (1u << std::min(bpp, 8u)) - 1;
    for (std::int64_t y = 0; y < h; ++y) {
        // The shrinker wants the top row first, so a bottom-up file is read from its last row
        // backwards.
        const std::uint64_t at = bi.pixelOffset + static_cast<std::uint64_t>(bi.topDown ? y : h - 1 - y) * stride;
        // The last row in the file may lack its padding, so no more is asked for than is left.
        if (!src.read(at, line.data(), static_cast<std::size_t>(std::min(stride, n - at)), why))
            return false;
        const Bytes s = line.data();
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint32_t px;
            switch (bpp) {
            case 16:
            case 32: {
                const std::uint32_t v = bpp == 16 ? le16(s + 2 * x) : le32(s + 4 * x);
                if (bpp == 32 && bi.compression == BI_RGB)  // the fourth byte is reserved, not alpha
                    px = kOpaque | (v & 0xFFFFFFu);
                else
                    px = alpha.get(v, 255) << 24 | red.get(v, 0) << 16 | green.get(v, 0) << 8 | blue.get(v, 0);
                break;
            }
            case 24: px = rgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;
            default: {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * bpp;
                // Pixels are packed from the high bits down. At 4 bits, pixel 3 starts at bit 12,
                // so the shift is 8-4-4 = 0 and it is the low half of byte 1.
                const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
                px = paletteColor(bi, (s[bit / 8] >> shift) & indexMask);
            }
            }
            row[static_cast<std::size_t>(x)] = px;
        }
        shrink.row(row.data());
    }
    shape = {static_cast<int>(w), static_cast<int>(h), static_cast<int>(bpp)};
    return true;
}

// ---- PNG

// Everything the decoder touches lives here, outside the frame that calls setjmp,
// so nothing it relies on after a longjmp is an indeterminate local.
struct PngJob {
    Source* src = nullptr;
    // How much of the source libpng has taken so far; it does not go beyond the size of the
    // source.
    std::uint64_t pos = 0;
    PictureFit fit;
    host::PictureData* out = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> rgba;   // a row, or the whole of an interlaced picture
    std::vector<std::uint32_t> argb;  // one row
    std::vector<png_bytep> rows;
    // Optional because it can be made only once the header has given the size.
    std::optional<Shrinker> shrink;
    png_uint_32 width = 0, height = 0;
    int depth = 0;
    // Set when the size is refused, so that decodePng can have the reason worded by the same
    // checks as for the other formats.
    bool tooLarge = false, tooLargeWhole = false;
    char message[160] = {};
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // png_error does not return: it goes through pngError back to the setjmp in runPng.
    if (length > job->src->size() - job->pos)
        png_error(png, "truncated PNG");
    if (!job->src->read(job->pos, out, length, nullptr))
        png_error(png, "the file could not be read to its end");
    job->pos += length;
}

[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    // The text is copied into the job because it is needed after the jump, when libpng's own
    // memory is already released. Longer messages are cut to fit.
    std::snprintf(job->message, sizeof job->message, "%s", message);
    // libpng requires that an error handler does not return, so control goes back to runPng, which
    // then reports failure.
    png_longjmp(png, 1);
}

// Warnings are dropped, and decoding goes on after them.
void pngWarning(png_structp, png_const_charp) {}

void rgbaToArgb(const std::uint8_t* s, std::uint32_t* out, std::size_t count)
{
    // Works in place as well, since the four bytes of a pixel are read before its value is written
    // to the same spot. The bytes 10 20 30 FF in hex become 0xFF102030.
    for (std::size_t i = 0; i < count; ++i, s += 4)
        out[i] = std::uint32_t{s[3]} << 24 | std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2];
}

// No local here has a destructor, so a longjmp out of libpng skips none.
bool runPng(PngJob& job)
{
    // Must stand before the other libpng calls here, as an error in any of them comes back to this
    // point and leaves with false.
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    png_set_read_fn(job.png, &job, pngRead);
    png_read_info(job.png, job.info);

    job.width = png_get_image_width(job.png, job.info);
    job.height = png_get_image_height(job.png, job.info);
    // Checked here rather than by libpng's own limits so the reason reads the same
    // for every format; nothing sized by them is allocated before this point.
    constexpr auto side = static_cast<png_uint_32>(kMaxPictureSide);
    if (job.width > side || job.height > side) {
        job.tooLarge = true;
        return false;
    }
    const int bitDepth = png_get_bit_depth(job.png, job.info);
    const int colorType = png_get_color_type(job.png, job.info);
    // Taken before the conversions below, so it tells the depth in the file: 8 bits with 4
    // channels give 32, a 4-bit palette gives 4.
    job.depth = bitDepth * png_get_channels(job.png, job.info);

    // The conversions from here on bring all kinds of PNG to 8-bit RGBA. Where the file has
    // neither an alpha channel nor transparency data, an opaque alpha byte is filled in.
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
    // Has to be asked for before png_read_update_info, which settles the row layout. More than one
    // pass means the picture is interlaced.
    const bool interlaced = png_set_interlace_handling(job.png) > 1;
    png_read_update_info(job.png, job.info);

    const std::size_t rowBytes = std::size_t{job.width} * 4;
    // The buffers below are sized for 4 bytes a pixel, so libpng must agree before it writes into
    // them.
    if (png_get_rowbytes(job.png, job.info) != rowBytes)
        png_error(job.png, "unexpected PNG row layout");
    const int w = static_cast<int>(job.width), h = static_cast<int>(job.height);
    if (interlaced) {
        // Every pass touches the whole picture: decoded whole, reduced after.
        if (!fitsBudget(w, h)) {
            job.tooLargeWhole = true;
            return false;
        }
        // Decoded into the pixels' own memory and turned round in place.
        allocate(*job.out, w, h);
        auto* bytes = reinterpret_cast<png_bytep>(job.out->argb.data());
        // The row pointers lead into the pixel array, so they are set only after that array has
        // its final size.
        job.rows.resize(job.height);
        for (png_uint_32 y = 0; y < job.height; ++y)
            job.rows[y] = bytes + y * rowBytes;
        png_read_image(job.png, job.rows.data());
        png_read_end(job.png, nullptr);
        rgbaToArgb(bytes, job.out->argb.data(), job.out->argb.size());
        reduce(*job.out, job.fit);
        return true;
    }
    int ow, oh;
    keptSize(w, h, job.fit, ow, oh);
    job.shrink.emplace(w, h, ow, oh, *job.out);
    job.rgba.resize(rowBytes);
    job.argb.resize(job.width);
    for (png_uint_32 y = 0; y < job.height; ++y) {
        png_read_row(job.png, job.rgba.data(), nullptr);
        rgbaToArgb(job.rgba.data(), job.argb.data(), job.width);
        job.shrink->row(job.argb.data());
    }
    // Reads what follows the pixels, so an error there still fails the picture.
    png_read_end(job.png, nullptr);
    return true;
}

bool decodePng(Source& src, PictureFit fit, host::PictureData& pic, Shape& shape, std::string* why)
{
    // A file broken at its end would otherwise be found out only once all its rows are
    // decoded, which for a large picture takes seconds.
    std::string broken;
    if (!pngChunksIntact(
            src.size(), [&src](std::uint64_t at, void* out, std::size_t n) { return src.read(at, out, n, nullptr); },
            &broken))
        return failWith(why, "bad PNG: " + broken);
    PngJob job;
    job.src = &src;
    job.fit = fit;
    job.out = &pic;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);
    if (job.png)
        job.info = png_create_info_struct(job.png);
    // `info` stays null when either structure could not be made, so one test covers both.
    if (!job.info) {
        png_destroy_read_struct(job.png ? &job.png : nullptr, nullptr, nullptr);
        return failWith(why, "out of memory");
    }
    // The critical chunks' CRCs are checked above.
    png_set_crc_action(job.png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
    bool ok = false;
    try {
        // An exception for lack of memory is caught here so that the libpng structures are still
        // released below.
        ok = runPng(job);
    } catch (const std::bad_alloc&) {
        std::snprintf(job.message, sizeof job.message, "out of memory");
    }
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    // The size already failed this same limit in runPng, so the call returns false and supplies
    // the reason.
    if (job.tooLarge)
        return sizeAllowed(job.width, job.height, why);
    if (job.tooLargeWhole)
        return wholeAllowed(job.width, job.height, why);
    if (!ok)
        return failWith(why, std::string("bad PNG: ") + job.message);
    shape = {static_cast<int>(job.width), static_cast<int>(job.height), job.depth};
    return true;
}

// ---- XPM

// The quoted strings of the C source, comments skipped, unescaped; stops once
// `want` strings are in (or at the end).
bool xpmStrings(std::string_view text, std::vector<std::string>& out, std::size_t want, std::size_t& pos,
                std::string* why)
{
    // `want` is the total wanted, counting strings already in `out`, and `pos` remembers the
    // place, so a second call goes on where the first stopped. Too few strings is no failure here;
    // the caller compares the count.
    while (out.size() < want && pos < text.size()) {
        const char c = text[pos];
        if (text.compare(pos, 2, "/*") == 0) {
            // Comments are skipped as a whole so that a quote inside one does not begin a string.
            // An unclosed one runs to the end of the text.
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
                    // The character after a backslash is taken as it is, so an escaped quote does
                    // not end the string.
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

// The results are views into `s`, so its text must outlive them. Runs of white space count as one
// gap.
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
    // The whole word must be a number: "16x" fails, and so does a value too large for a long.
    return ec == std::errc() && end == s.data() + s.size();
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "#RGB" up to "#RRRRGGGGBBBB", "None", or an X colour name. A name X does not know
// draws black rather than losing the whole picture.
std::uint32_t xpmColor(const std::string& value)
{
    std::string name;
    // Spaces are dropped and letters lowered, so "Light Blue" is looked up as "lightblue".
    for (char c : value)
        if (c != ' ')
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "none" || name == "transparent")
        return 0;
    if (!name.empty() && name[0] == '#') {
        const std::size_t len = name.size() - 1;
        // The digits must divide evenly among the three colours, with at most four each; otherwise
        // the colour is black.
        if (len == 0 || len % 3 != 0 || len > 12)
            return kOpaque;
        const std::size_t per = len / 3;
        std::uint32_t ch[3];
        for (int k = 0; k < 3; ++k) {
            // Only the two leading digits of a colour count, and a single one is doubled: "#f80"
            // gives ff, 88, 00, and "#123456789" gives 12, 45, 78.
            const int hi = hexDigit(name[1 + k * per]);
            const int lo = per == 1 ? hi : hexDigit(name[2 + k * per]);
            if (hi < 0 || lo < 0)
                return kOpaque;
            ch[k] = static_cast<std::uint32_t>(hi << 4 | lo);
        }
        return rgb(ch[0], ch[1], ch[2]);
    }
    const auto* end = std::end(xColorNames);
    // A binary search, so the table must be sorted by name and written in the lowered, spaceless
    // form made above.
    const auto* it = std::lower_bound(std::begin(xColorNames), end, name,
                                      [](const XColorName& c, const std::string& n) { return c.name < n; });
    if (it != end && it->name == name)
        return kOpaque | it->rgb;
    return kOpaque;
}

// These words also mark where the value before them ends, which is how a colour name of several
// words can be read.
bool isXpmKey(std::string_view w) { return w == "c" || w == "m" || w == "g" || w == "g4" || w == "s"; }

// The colour of one colour line's definitions, preferring the colour visual.
bool xpmLineColor(std::string_view defs, std::uint32_t& color)
{
    const auto ws = words(defs);
    // The order of this list decides, not the order in the file: "m white c light blue" gives
    // light blue. The symbolic name after "s" is not used as a colour.
    for (const char* want : {"c", "g", "g4", "m"}) {
        for (std::size_t i = 0; i < ws.size(); ++i) {
            if (ws[i] != want)
                continue;
            std::string value;
            for (std::size_t j = i + 1; j < ws.size() && !isXpmKey(ws[j]); ++j)
                value += (value.empty() ? "" : " ") + std::string(ws[j]);
            // The word may itself be the value of another key: in "s c c red" the first "c" has
            // nothing before the next key, so the search goes on to the second.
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

bool decodeXpm(Bytes d, std::size_t n, PictureFit fit, host::PictureData& pic, Shape& shape, std::string* why)
{
    const std::string_view text(reinterpret_cast<const char*>(d), n);
    std::vector<std::string> strings;
    std::size_t pos = 0;
    // Only the first string is read at first, because it says how many more there must be.
    if (!xpmStrings(text, strings, 1, pos, why))
        return false;
    if (strings.empty())
        return failWith(why, "XPM without values");

    const auto head = words(strings[0]);
    long w = 0, h = 0, ncolors = 0, cpp = 0;
    // Four numbers are needed: width, height, colours and characters per pixel. Further words on
    // the line are ignored.
    if (head.size() < 4 || !xpmNumber(head[0], w) || !xpmNumber(head[1], h) || !xpmNumber(head[2], ncolors) ||
        !xpmNumber(head[3], cpp))
        return failWith(why, "bad XPM values line");
    // At most 8 characters a pixel, because they are packed into one 64-bit key below.
    if (cpp < 1 || cpp > 8 || ncolors < 1)
        return failWith(why, "unsupported XPM colours");
    if (!wholeAllowed(w, h, why))
        return false;
    // Bounded by the file: each colour needs a string of its own.
    if (static_cast<std::size_t>(ncolors) > n)
        return failWith(why, "truncated XPM");

    // The values line, one string for each colour and one for each row. The height has been
    // checked by now, so the cast cannot meet a negative number.
    const std::size_t want = 1 + static_cast<std::size_t>(ncolors) + static_cast<std::size_t>(h);
    if (!xpmStrings(text, strings, want, pos, why))
        return false;
    if (strings.size() < want)
        return failWith(why, "truncated XPM");

    const std::size_t k = static_cast<std::size_t>(cpp);
    auto keyOf = [k](const char* p) {
        std::uint64_t key = 0;
        // Shorter keys leave the remaining bytes 0. As all keys of a picture have the same length,
        // two are equal only when their characters are.
        std::memcpy(&key, p, k);
        return key;
    };
    std::unordered_map<std::uint64_t, std::uint32_t> colors;
    // 64 bits wide so that -1 differs from all colours; in 32 bits it would be the same as opaque
    // white.
    std::array<std::int64_t, 256> single;  // the common one-character case, -1 when unused
    single.fill(-1);
    for (long i = 1; i <= ncolors; ++i) {
        const std::string& line = strings[static_cast<std::size_t>(i)];
        std::uint32_t color = 0;
        // The length is tested first because substr throws when it starts beyond the end. A key
        // defined twice takes its later colour.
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
        // Characters beyond the width are ignored, but a row that is too short fails, since the
        // loop below reads w times k characters.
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
    reduce(pic, fit);
    // XPM states no depth, so it is derived from the number of colours: up to 256 count as 8 bits,
    // more as 24.
    shape = {static_cast<int>(w), static_cast<int>(h), ncolors <= 256 ? 8 : 24};
    return true;
}

bool decode(Source& src, PictureFit fit, host::PictureData& pixels, Shape& shape, std::string* why)
{
    static constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (src.size() == 0)
        return failWith(why, "empty file");
    std::uint8_t start[4096];
    // A file may be shorter than the buffer, so each test below looks at `got` before the bytes it
    // needs.
    const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(src.size(), sizeof start));
    if (!src.read(0, start, got, why))
        return false;
    // Decoded into a picture of its own, so the caller's `pixels` and `shape` stay untouched when
    // a decoder fails halfway.
    host::PictureData pic;
    Shape read;
    bool ok;
    if (got >= 2 && start[0] == 'B' && start[1] == 'M') {
        ok = decodeBmp(src, fit, pic, read, why);
    } else if (got >= 8 && std::memcmp(start, pngSignature, 8) == 0) {
        ok = decodePng(src, fit, pic, read, why);
    } else if (looksLikeXpm(start, got)) {
        std::vector<std::uint8_t> keep;
        Bytes text = nullptr;
        // XPM is parsed as one text, so it needs the whole file in memory; `keep` has to live
        // until decodeXpm is done.
        ok = src.whole(keep, text, why) && decodeXpm(text, static_cast<std::size_t>(src.size()), fit, pic, read, why);
    } else {
        return failWith(why, "not a picture");
    }
    if (!ok)
        return false;
    pixels = std::move(pic);
    shape = read;
    return true;
}

// Decided from the name first: opening a FIFO or device could block or have effects.
std::unique_ptr<Source> openFile(const std::string& path, std::string* why)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return failWith(why, std::string("cannot open: ") + std::strerror(errno)), nullptr;
    if (S_ISDIR(st.st_mode))
        return failWith(why, "is a directory"), nullptr;
    if (!S_ISREG(st.st_mode))
        return failWith(why, "not a regular file"), nullptr;
    if (st.st_size == 0)
        return failWith(why, "empty file"), nullptr;
    // O_NONBLOCK keeps the call from hanging should the name have come to mean a FIFO since it was
    // looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failWith(why, std::string("cannot open: ") + std::strerror(errno)), nullptr;
    struct stat now {};
    // The name may lead to another file by now, so the open one is compared by device and inode
    // with the one that was checked.
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ::close(fd);
        return failWith(why, "file changed while opening"), nullptr;
    }
    // The source now owns the descriptor. It gets the size of the opened file, not the one found
    // by name.
    return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(now.st_size));
}

}  // namespace

bool decodePicture(const std::uint8_t* data, std::size_t size, host::PictureData& pixels, int& depth, std::string* why,
                   PictureFit fit)
{
    // The bytes are only borrowed for the length of this call; `depth` is set on success alone.
    MemorySource src(data, size);
    Shape shape;
    if (!decode(src, fit, pixels, shape, why))
        return false;
    depth = shape.depth;
    return true;
}

bool readPicture(const std::string& path, host::Graphic& out, std::string* why, PictureFit fit)
{
    const auto src = openFile(path, why);
    if (!src)
        return false;
    auto pic = std::make_shared<host::PictureData>();
    Shape shape;
    if (!decode(*src, fit, *pic, shape, why))
        return false;
    // `out` is filled only after decoding has succeeded. Its width and height are those in the
    // file, while the pixels carry their own, possibly smaller, size.
    out.source = path;
    out.width = shape.width;
    out.height = shape.height;
    out.depth = shape.depth;
    out.pixels = std::move(pic);
    return true;
}

}  // namespace platform
