// SPDX-License-Identifier: MIT
#include "platform/linux/Drives.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>

namespace platform::linux_host {

namespace fs = std::filesystem;

namespace {

// File systems that live on disks.
const std::set<std::string_view> diskTypes = {
    "ext2",    "ext3", "ext4", "xfs",   "btrfs",   "bcachefs", "jfs",   "reiserfs", "f2fs",
    "nilfs2",  "zfs",  "vfat", "msdos", "exfat",   "ntfs",     "ntfs3", "fuseblk",  "hfs",
    "hfsplus", "apfs", "ufs",  "minix", "iso9660", "udf",      "ocfs2", "gfs2",
};

// Network file systems, and the shared folders of virtual machines, which a guest
// of the other kind of system sees as network drives too.
const std::set<std::string_view> remoteTypes = {
    "nfs",   "nfs4", "cifs",   "smb3",     "smbfs",  "ncpfs", "9p",     "afs",    "ceph",     "glusterfs",
    "davfs", "coda", "lustre", "orangefs", "beegfs", "gpfs",  "vboxsf", "vmhgfs", "virtiofs",
};

// The same for FUSE, whose mounts are typed "fuse.<program>".
const std::set<std::string_view> remoteFuse = {
    "sshfs",  "rclone",    "s3fs",     "gcsfuse", "glusterfs", "ceph-fuse",   "davfs",
    "davfs2", "curlftpfs", "smbnetfs", "goofys",  "juicefs",   "vmhgfs-fuse",
};

// Undoes the octal escapes (\040 for a blank) of a mount table field.
std::string unescape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool isRemoteType(const std::string& type)
{
    if (remoteTypes.count(type))
        return true;
    return type.rfind("fuse.", 0) == 0 && remoteFuse.count(std::string_view(type).substr(5));
}

bool present(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

std::string firstLine(const fs::path& p)
{
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

// The whole disk under sysBlock that holds the block device `name`, or "".
std::string diskOf(const std::string& name, const fs::path& sysBlock)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    if (present(sysBlock / name))
        return name;
    // sdb1 -> sdb; nvme0n1p2 -> nvme0n1, mmcblk0p1 -> mmcblk0 (a "p" after a digit).
    std::string base = name;
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
        base.pop_back();
    if (!base.empty() && base != name) {
        if (base.size() >= 2 && base.back() == 'p' && std::isdigit(static_cast<unsigned char>(base[base.size() - 2])) &&
            present(sysBlock / base.substr(0, base.size() - 1)))
            return base.substr(0, base.size() - 1);
        if (present(sysBlock / base))
            return base;
    }
    // Any other partition: a directory of its disk, as sysfs lays them out.
    std::error_code ec;
    for (const auto& disk : fs::directory_iterator(sysBlock, ec))
        if (present(disk.path() / name))
            return disk.path().filename().string();
    return {};
}

bool removable(const std::string& disk, const fs::path& sysBlock, int depth = 0)
{
    if (firstLine(sysBlock / disk / "removable") == "1")
        return true;
    // A mapped device (an encrypted stick, say) is as removable as what it is made of.
    if (depth >= 8)
        return false;
    std::error_code ec;
    for (const auto& slave : fs::directory_iterator(sysBlock / disk / "slaves", ec)) {
        const std::string below = diskOf(slave.path().filename().string(), sysBlock);
        if (!below.empty() && removable(below, sysBlock, depth + 1))
            return true;
    }
    return false;
}

// The kernel's name (sda1, dm-0) for a source under /dev.
std::string blockName(const std::string& source, const fs::path& sysBlock)
{
    std::error_code ec;
    const fs::path real = fs::canonical(source, ec);
    if (!ec && real.parent_path() == "/dev")
        return real.filename().string();
    const std::string mapper = "/dev/mapper/";
    if (source.rfind(mapper, 0) == 0) {
        const std::string wanted = source.substr(mapper.size());
        for (const auto& disk : fs::directory_iterator(sysBlock, ec))
            if (firstLine(disk.path() / "dm" / "name") == wanted)
                return disk.path().filename().string();
    }
    return fs::path(source).filename().string();
}

Drive::Kind kindOf(const std::string& source, const std::string& type, const fs::path& sysBlock)
{
    if (isRemoteType(type))
        return Drive::Remote;
    if (source.rfind("/dev/", 0) != 0)
        return type == "zfs" ? Drive::Fixed : Drive::Other;  // a ZFS dataset lives on local pools
    // A file system spanning several devices names them joined by ':'; the first will do.
    const std::string disk = diskOf(blockName(source.substr(0, source.find(':')), sysBlock), sysBlock);
    return !disk.empty() && removable(disk, sysBlock) ? Drive::Removable : Drive::Fixed;
}

}  // namespace

std::vector<Drive> listDrives(const std::string& mountTable, const std::string& sysBlock)
{
    std::vector<Drive> mounts;
    std::ifstream in(mountTable);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type))
            continue;
        Drive d{unescape(mountPoint), unescape(device), unescape(type)};
        const auto same =
            std::find_if(mounts.begin(), mounts.end(), [&](const Drive& m) { return m.mountPoint == d.mountPoint; });
        if (same != mounts.end())
            *same = std::move(d);  // the later mount hides the earlier one
        else
            mounts.push_back(std::move(d));
    }

    std::vector<Drive> drives;
    for (Drive& d : mounts) {
        if (!diskTypes.count(d.fsType) && !isRemoteType(d.fsType))
            continue;
        d.kind = kindOf(d.device, d.fsType, sysBlock);
        drives.push_back(std::move(d));
    }
    return drives;
}

std::optional<std::int64_t> freeBytes(const std::string& mountPoint)
{
    struct statvfs st {};
    if (mountPoint.empty() || ::statvfs(mountPoint.c_str(), &st) != 0)
        return std::nullopt;
    const unsigned long long limit = std::numeric_limits<std::int64_t>::max();
    const unsigned long long frsize = st.f_frsize ? st.f_frsize : st.f_bsize;
    const unsigned long long avail = st.f_bavail;
    if (frsize && avail > limit / frsize)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(avail * frsize);
}

}  // namespace platform::linux_host
