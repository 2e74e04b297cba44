// SPDX-License-Identifier: MIT
// Pictures read once per file: every object that names a file shares its pixels, kept
// no larger than the host draws them, for as long as one of them holds them.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/common/PictureReader.h"

namespace platform {

class FormRuntime;

class PictureCache {
public:
    // As readPicture. A file that is still the same (device, inode, size and time of
    // change) and whose pixels someone still holds at the same fit is not read again.
    bool read(const std::string& path, host::Graphic& out, std::string* why, PictureFit fit);

private:
    struct Entry {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{}, ctime{};
        PictureFit fit;
        host::Graphic graphic;  // without its pixels, which `pixels` keeps
        std::weak_ptr<const host::PictureData> pixels;
    };
    std::unordered_map<std::string, Entry> entries_;
};

// The largest box a picture is drawn in on `form`: its largest bitmap, in pixels of a
// screen with `scale` device pixels to a pixel. Zero when the form has no bitmap.
PictureFit largestPicture(const FormRuntime& form, double scale);

}  // namespace platform
