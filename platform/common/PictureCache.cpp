// SPDX-License-Identifier: MIT
#include "platform/common/PictureCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "platform/common/FormRuntime.h"

namespace platform {

namespace {

// Hands out a picture from memory while its file and the wanted size are unchanged, and otherwise
// has readPicture load it and remembers the result. The cache refers to pixels weakly, so they
// live as long as the pictures handed out; expired entries go after the next successful read. A
// separate function works out the box for a form's pictures.
bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool PictureCache::read(const std::string& path, host::Graphic& out, std::string* why, PictureFit fit)
{
    struct stat st {};
    const bool known = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (known) {
        const auto it = entries_.find(path);
        if (it != entries_.end()) {
            const Entry& e = it->second;
            auto pixels = e.pixels.lock();
            if (pixels && e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
                sameTime(e.mtime, st.st_mtim) && sameTime(e.ctime, st.st_ctim) && e.fit.width == fit.width &&
                e.fit.height == fit.height) {
                out = e.graphic;
                out.pixels = std::move(pixels);
                return true;
            }
        }
    }
    host::Graphic read;
    if (!readPicture(path, read, why, fit))
        return false;
    std::erase_if(entries_, [](const auto& kv) { return kv.second.pixels.expired(); });
    if (known) {
        // The stat from before the read is stored, so a file changed meanwhile will not match next
        // time and is read again.
        Entry e{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, fit, read, read.pixels};
        // A strong reference left here would keep the pixels alive.
        e.graphic.pixels.reset();
        entries_[path] = std::move(e);
    }
    out = std::move(read);
    return true;
}

PictureFit largestPicture(const FormRuntime& form, double scale)
{
    PictureFit fit;
    // Rounded up: 1000 twips at scale 2 are 133.3, so 134 pixels.
    auto pixels = [scale](host::LongInt twips) { return static_cast<int>(std::ceil(twips * scale / 15.0)); };
    for (int i = 0; i < form.objectCount(); ++i) {
        const auto& obj = form.object(i);
        if (obj.cls() != host::ObjectClass::Bitmap)
            continue;
        // Sides are compared separately, so the box may match no single bitmap.
        fit.width = std::max(fit.width, pixels(obj.spec().pos.w));
        fit.height = std::max(fit.height, pixels(obj.spec().pos.h));
    }
    return fit;
}

}  // namespace platform
