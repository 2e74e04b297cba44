// SPDX-License-Identifier: MIT
// The picture files beside the layout: each one the layout names is there, an uncompressed
// palettized BMP of exactly the size and colour depth the layout states.
#include "bar/layout/BarLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path pictureDir = fs::path(ZENT_SOURCE_DIR) / "bar/layout/pictures";

// Not named by the layout: the desktop host draws it for DISKCHAR's Wingdings glyph.
const std::set<std::string> hostPictures{"floppy.bmp"};

struct BmpHeader {
    std::int32_t width = 0, height = 0;
    int bitCount = 0;
    std::uint32_t compression = 0, coloursUsed = 0, pixelOffset = 0;
    std::size_t fileSize = 0;
};

std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}

// Reads the file and info headers; fails the test when the file is no Windows BMP.
bool readHeader(const fs::path& file, BmpHeader& h)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || le(b, 14, 4) < 40) {
        ADD_FAILURE() << file << " is not a BMP file with an info header";
        return false;
    }
    h.fileSize = b.size();
    h.pixelOffset = le(b, 10, 4);
    h.width = static_cast<std::int32_t>(le(b, 18, 4));
    h.height = static_cast<std::int32_t>(le(b, 22, 4));
    h.bitCount = static_cast<int>(le(b, 28, 2));
    h.compression = le(b, 30, 4);
    h.coloursUsed = le(b, 46, 4);
    return true;
}

std::set<std::string> laidOutFiles()
{
    std::set<std::string> files;
    for (const auto& o : bar::barLayout().objects)
        if (o.picture)
            files.insert(o.picture->file);
    return files;
}

// Checked for every object, so that two objects sharing a file cannot state it differently.
TEST(PictureFiles, EachIsABmpOfTheStatedSizeAndDepth)
{
    int checked = 0;
    for (const auto& o : bar::barLayout().objects) {
        if (!o.picture)
            continue;
        const host::PictureSpec& spec = *o.picture;
        SCOPED_TRACE(o.parent + "." + o.name + ": " + spec.file);
        const fs::path path = pictureDir / spec.file;
        ASSERT_TRUE(fs::is_regular_file(path)) << path << " is missing";
        BmpHeader h;
        if (!readHeader(path, h))
            continue;
        ++checked;
        EXPECT_EQ(h.width, spec.width);
        EXPECT_EQ(h.height < 0 ? -h.height : h.height, spec.height);
        EXPECT_EQ(h.bitCount, spec.depth);
        EXPECT_EQ(h.compression, 0u) << "compressed";
        EXPECT_LE(h.coloursUsed, 1u << spec.depth);
        const std::size_t stride =
            (static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.depth) + 31) / 32 * 4;
        EXPECT_GE(h.fileSize, h.pixelOffset + stride * static_cast<std::size_t>(spec.height)) << "truncated";
    }
    EXPECT_GT(checked, 0);
}

TEST(PictureFiles, NoFileThatNothingDraws)
{
    const auto files = laidOutFiles();
    for (const auto& entry : fs::directory_iterator(pictureDir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(files.count(name) || hostPictures.count(name)) << name << " is drawn by nothing";
    }
    for (const auto& name : hostPictures) {
        BmpHeader h;
        EXPECT_TRUE(fs::is_regular_file(pictureDir / name) && readHeader(pictureDir / name, h)) << name;
    }
}

}  // namespace
