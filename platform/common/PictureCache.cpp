// SPDX-License-Identifier: MIT
#include "platform/common/PictureCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>

#include "platform/common/FormRuntime.h"

namespace platform {

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Uses stat, so a symbolic link is judged by the file it leads to. What `st` holds counts only
// when the result is true.
bool regularFile(const std::string& path, struct stat& st)
{
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The change time is compared as well as the modification time, since a program can set the latter
// back after rewriting a file, but not the former.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) &&
           sameTime(a.st_ctim, b.st_ctim);
}

}  // namespace

// The pointer leads into `entries_`, so use it before anything is added to or erased from the map.
const PictureCache::Entry* PictureCache::known(const std::string& path, const struct stat& st, PictureFit fit) const
{
    const auto it = entries_.find(path);
    if (it == entries_.end())
        return nullptr;
    const Entry& e = it->second;
    const bool same = e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
                      sameTime(e.mtime, st.st_mtim) && sameTime(e.ctime, st.st_ctim) && e.fit.width == fit.width &&
                      e.fit.height == fit.height;
    // A refusal has no pixels to expire and stays good while the file is unchanged. A picture
    // counts only while someone, or `ahead`, still holds its pixels.
    return same && (e.refused || !e.pixels.expired()) ? &e : nullptr;
}

void PictureCache::remember(const std::string& path, const struct stat& before, PictureFit fit, bool ok,
                            const host::Graphic& read, const std::string& why, bool ahead)
{
    // One that changed while it was read is read again next time.
    struct stat after {};
    // The file is looked at again after the read. If it differs from `before`, the pixels may mix
    // two states, so even an older entry for the path goes.
    if (!regularFile(path, after) || !sameFile(before, after)) {
        entries_.erase(path);
        return;
    }
    Entry e{before.st_dev,
            before.st_ino,
            before.st_size,
            before.st_mtim,
            before.st_ctim,
            fit,
            !ok,
            ok ? std::string() : why,
            read,
            read.pixels,
            ahead ? read.pixels : nullptr};
    // The copy in `graphic` would otherwise own the pixels and keep them alive as long as the
    // entry, and the weak pointer could not expire.
    e.graphic.pixels.reset();
    entries_[path] = std::move(e);
}

bool PictureCache::read(const std::string& path, host::Graphic& out, std::string* why, PictureFit fit)
{
    struct stat st {};
    const bool regular = regularFile(path, st);
    if (regular) {
        if (const Entry* hit = known(path, st, fit)) {
            if (hit->refused) {
                if (why)
                    *why = hit->why;
                return false;
            }
            // The stored graphic has no pixels, so they are put back from the weak pointer. This
            // must come before `ahead` is dropped, which may be their only other owner.
            out = hit->graphic;
            out.pixels = hit->pixels.lock();
            entries_[path].ahead.reset();  // now held by the one who asked
            return true;
        }
    }
    host::Graphic read;
    std::string reason;
    const bool ok = reader_(path, read, &reason, fit);
    // Clears out pictures nobody holds any more, so the map does not grow with each file once
    // shown. Refusals have no pixels either, hence the test of `refused` first.
    std::erase_if(entries_, [](const auto& kv) { return !kv.second.refused && kv.second.pixels.expired(); });
    if (regular)
        remember(path, st, fit, ok, read, reason, false);
    if (!ok) {
        if (why)
            *why = std::move(reason);
        return false;
    }
    out = std::move(read);
    return true;
}

void PictureCache::readAhead(const std::vector<std::string>& paths, PictureFit fit)
{
    // Pictures read ahead last time and not asked for since lose their holder here, and the next
    // line then removes their entries.
    for (auto& kv : entries_)
        kv.second.ahead.reset();
    std::erase_if(entries_, [](const auto& kv) { return !kv.second.refused && kv.second.pixels.expired(); });
    struct Job {
        std::string path;
        struct stat st {};
        bool ok = false;
        host::Graphic read;
        std::string why;
    };
    std::vector<Job> jobs;
    for (const std::string& path : paths) {
        Job job;
        job.path = path;
        // Skips what cannot be read as a file, what is already known at this fit, and a path
        // listed twice, which would otherwise be decoded twice.
        if (!regularFile(path, job.st) || known(path, job.st, fit) ||
            std::any_of(jobs.begin(), jobs.end(), [&path](const Job& j) { return j.path == path; }))
            continue;
        jobs.push_back(std::move(job));
    }
    if (jobs.size() < 2)
        return;  // no faster than the read that follows
    std::atomic<std::size_t> next{0};
    // The atomic counter gives each index to one thread, so a job is written by one thread only.
    // The vector must not grow while the threads run.
    auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            Job& job = jobs[i];
            try {
                job.ok = reader_(job.path, job.read, &job.why, fit);
            } catch (const std::bad_alloc&) {
                job.ok = false, job.why = "out of memory";
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, hence at least one.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    try {
        // Counts from 1 because the calling thread works too: 3 jobs on 8 cores start 2 threads.
        for (std::size_t t = 1; t < std::min(cores, jobs.size()); ++t)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // fewer threads: the rest of the work is done by those there are
    }
    work();
    for (std::thread& t : threads)
        t.join();
    // The map is changed only after all threads have been joined, so it needs no lock.
    for (const Job& job : jobs)
        remember(job.path, job.st, fit, job.ok, job.read, job.why, true);
}

PictureFit largestPicture(const FormRuntime& form, double scale)
{
    PictureFit fit;
    // Rounds up so that the picture is not kept smaller than its box. With 15 twips to a pixel,
    // 1000 twips at scale 2 give 133.3, so 134.
    auto pixels = [scale](host::LongInt twips) { return static_cast<int>(std::ceil(twips * scale / 15.0)); };
    for (int i = 0; i < form.objectCount(); ++i) {
        const auto& obj = form.object(i);
        if (obj.cls() != host::ObjectClass::Bitmap)
            continue;
        fit.width = std::max(fit.width, pixels(obj.spec().pos.w));
        fit.height = std::max(fit.height, pixels(obj.spec().pos.h));
    }
    return fit;
}

}  // namespace platform
