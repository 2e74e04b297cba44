// SPDX-License-Identifier: MIT
// Pictures read once per file: every object that names a file shares its pixels, kept
// no larger than the host draws them, for as long as one of them holds them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/common/PictureReader.h"

namespace platform {

class FormRuntime;

class PictureCache {
public:
    using Reader = bool (*)(const std::string& path, host::Graphic& out, std::string* why, PictureFit fit);
    explicit PictureCache(Reader reader = readPicture) : reader_(reader) {}

    // As readPicture. A file that is still the same (device, inode, size and times of
    // change) is not read again at the same fit: while someone holds its pixels they
    // are shared, and a refusal is given again with its reason, for as long as the file
    // stays as it was.
    bool read(const std::string& path, host::Graphic& out, std::string* why, PictureFit fit);

    // Reads the files not known yet at once, one a core, for the reads of them that
    // follow; what is read is held until then (or the next read ahead).
    void readAhead(const std::vector<std::string>& paths, PictureFit fit);

private:
    struct Entry {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{}, ctime{};
        PictureFit fit;
        bool refused = false;
        std::string why;        // of a refusal
        host::Graphic graphic;  // without its pixels, which `pixels` keeps
        std::weak_ptr<const host::PictureData> pixels;
        std::shared_ptr<const host::PictureData> ahead;  // read ahead, until it is asked for
    };
    // The entry of a file still as `st` says, at `fit`; null when there is none.
    const Entry* known(const std::string& path, const struct stat& st, PictureFit fit) const;
    // Keeps what a read of `path` gave, if the file is still as `before`.
    void remember(const std::string& path, const struct stat& before, PictureFit fit, bool ok,
                  const host::Graphic& read, const std::string& why, bool ahead);

    Reader reader_;
    std::unordered_map<std::string, Entry> entries_;
};

// The largest box a picture is drawn in on `form`: its largest bitmap, in pixels of a
// screen with `scale` device pixels to a pixel. Zero when the form has no bitmap.
PictureFit largestPicture(const FormRuntime& form, double scale);

}  // namespace platform
