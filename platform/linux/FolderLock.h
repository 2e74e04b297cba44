// SPDX-License-Identifier: MIT
// A bar's hold on its private folder: an advisory lock on the folder itself, so that
// a second bar on the same folder learns that it is not alone. It needs no lock
// file and goes with the process, however that ends.
#pragma once

#include <string>
#include <vector>

namespace platform::linux_host {

class FolderLock {
public:
    // Takes the lock; once held, removes the temporary files that saves killed
    // half-way left behind, since no other bar can be writing them now.
    explicit FolderLock(const std::string& dir);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // True only while this lock is held. Without it the bar cannot know that it is
    // alone: another bar holds the folder, or the folder could not be locked at all
    // (it could not be opened, descriptors ran out, the file system refused).
    bool alone() const { return fd_ >= 0; }
    // Why every save is refused when not alone; empty when alone.
    const std::string& refusal() const { return refusal_; }
    // The box a bar that is not alone shows before its form opens.
    static const char* boxTitle();
    std::string boxText() const;

private:
    int fd_ = -1;
    std::string refusal_;
};

// Removes from `dir` the writer's temporary files of the bar's own two files and
// nothing else; returns the names removed. Problems go to standard error.
std::vector<std::string> removeStaleTempFiles(const std::string& dir);

}  // namespace platform::linux_host
