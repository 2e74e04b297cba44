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

    // False only when another bar holds the folder; a folder that cannot be locked
    // at all (a file system without locks) is used as before, with a warning.
    bool alone() const { return !busy_; }
    // The reason every save of a second bar is refused with.
    static const char* busyReason();
    // The box a second bar shows before its form opens.
    static const char* boxTitle();
    static const char* boxText();

private:
    int fd_ = -1;
    bool busy_ = false;
};

// Removes from `dir` the writer's temporary files of the bar's own two files and
// nothing else; returns the names removed. Problems go to standard error.
std::vector<std::string> removeStaleTempFiles(const std::string& dir);

}  // namespace platform::linux_host
