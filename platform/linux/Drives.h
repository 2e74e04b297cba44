// SPDX-License-Identifier: MIT
// The mounted file systems a user would call drives, and their free space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::linux_host {

struct Drive {
    std::string mountPoint, device, fsType;
    // Remote and Removable drives must never be touched: a network may not answer
    // and a drive may hold no medium.
    enum Kind { Fixed, Remote, Removable, Other } kind = Other;
};

// The drives in `mountTable` (the format of /proc/self/mounts), in the table's order,
// each mount point once (a later mount on the same point replaces the earlier one).
// Only disk and network file systems count; proc, tmpfs, overlay, squashfs images
// and the like are left out. Network file systems are Remote; a file system on a
// block device that `sysBlock` marks removable is Removable; any other on a block
// device is Fixed. Reads only the table and `sysBlock`, never a mount point.
std::vector<Drive> listDrives(const std::string& mountTable = "/proc/self/mounts",
                              const std::string& sysBlock = "/sys/block");

// The bytes an unprivileged user may still write below `mountPoint`; nullopt when
// the path cannot be queried.
std::optional<std::int64_t> freeBytes(const std::string& mountPoint);

}  // namespace platform::linux_host
