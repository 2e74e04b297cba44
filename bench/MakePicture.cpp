// SPDX-License-Identifier: MIT
// Writes a PNG of the size asked for, row by row, for the picture figures:
//   make_picture WIDTH HEIGHT flat|photo SEED FILE
// "flat" is one grey, compressed to almost nothing; "photo" varies in every pixel, in colour,
// as a photograph does.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: make_picture WIDTH HEIGHT flat|photo SEED FILE\n");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), seed = std::atoi(argv[4]);
    const bool photo = std::strcmp(argv[3], "photo") == 0;
    FILE* fp = std::fopen(argv[5], "wb");
    if (w <= 0 || h <= 0 || !fp) {
        std::fprintf(stderr, "make_picture: cannot make %s\n", argv[5]);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "make_picture: libpng failed on %s\n", argv[5]);
        return 1;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 photo ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, photo ? 1 : 9);
    png_write_info(png, info);
    unsigned state = 2463534242u + static_cast<unsigned>(seed);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            png_byte* p = row.data() + std::size_t{3} * x;
            if (photo) {
                state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                p[0] = static_cast<png_byte>(x * 255 / w + (state & 15));
                p[1] = static_cast<png_byte>(y * 255 / h + (state >> 8 & 15));
                p[2] = static_cast<png_byte>(seed * 16 + (state >> 16 & 15));
            } else {
                row[static_cast<std::size_t>(x)] = static_cast<png_byte>(seed);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(fp) == 0 ? 0 : 1;
}
