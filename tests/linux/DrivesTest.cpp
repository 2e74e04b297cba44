// SPDX-License-Identifier: MIT
// Drives from a mount table and a block-device tree made for the test.
#include "platform/linux/Drives.h"

#include "TempDir.h"

namespace {

using platform::linux_host::Drive;
using platform::linux_host::freeBytes;
using platform::linux_host::listDrives;

// Builds a small copy of the kernel's /sys/block layout in the temporary directory, so that the
// kind of each drive depends on the test and not on the machine's disks.
class DrivesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the directory that the calls below write into.
        TempDirTest::SetUp();
        disk("sda", "0", {"sda1"});
        disk("sdb", "1", {"sdb1", "sdb2"});
        disk("nvme0n1", "0", {"nvme0n1p2"});
        disk("mmcblk0", "1", {"mmcblk0p1"});
        disk("sr0", "1", {});
        // An encrypted volume on the removable sdb.
        disk("dm-0", "0", {});
        // This name ties /dev/mapper/zent-test-crypt to dm-0. Its own removable flag is 0, so the
        // volume counts as removable only if the lookup follows slaves/sdb2 to sdb, whose flag is
        // 1.
        put("sys/block/dm-0/dm/name", "zent-test-crypt\n");
        std::filesystem::create_directories(path("sys/block/dm-0/slaves/sdb2"));
    }

    // Partitions are bare folders without a flag of their own, as sdb1 inside sdb, so a
    // partition's kind has to come from the disk that holds it.
    void disk(const std::string& name, const std::string& removable, const std::vector<std::string>& partitions) const
    {
        put("sys/block/" + name + "/removable", removable + "\n");
        for (const std::string& p : partitions)
            std::filesystem::create_directories(path("sys/block/" + name + "/" + p));
    }

    // Each call overwrites the same table file; the returned list is read from the new content.
    std::vector<Drive> drives(const std::string& table) const
    {
        return listDrives(put("mounts", table), path("sys/block"));
    }
};

TEST_F(DrivesTest, KeepsDiskAndNetworkFileSystemsInOrder)
{
    // Of these 19 mounts 11 stay. The file system type decides, not just the device: squashfs on
    // /dev/loop3 is dropped, while fuse.sshfs stays and fuse.portal goes. The table writes a blank
    // in a mount point as the octal escape \040, which must come back as a blank.
    const auto list = drives(
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "tmpfs /run tmpfs rw,size=100k 0 0\n"
        "devpts /dev/pts devpts rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "/dev/sdb1 /media/u/USB\\040STICK vfat rw 0 0\n"
        "server:/export /mnt/nfs nfs4 rw 0 0\n"
        "/dev/nvme0n1p2 /home ext4 rw 0 0\n"
        "overlay /var/lib/containers/x overlay rw 0 0\n"
        "/dev/loop3 /snap/core/17 squashfs ro 0 0\n"
        "/dev/mmcblk0p1 /media/sd exfat rw 0 0\n"
        "//host/share /mnt/smb cifs rw 0 0\n"
        "user@host:/ /mnt/ssh fuse.sshfs rw 0 0\n"
        "portal /run/user/1000/doc fuse.portal rw 0 0\n"
        "/dev/mapper/zent-test-crypt /media/crypt ext4 rw 0 0\n"
        "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
        "/dev/zent-unknown1 /data xfs rw 0 0\n"
        "rpool/home /rpool/home zfs rw 0 0\n");

    // A device absent from the block tree, such as /dev/zent-unknown1, and a zfs name that is no
    // device path both fall back to Fixed.
    const struct {
        std::string mountPoint, device, fsType;
        Drive::Kind kind;
    } expected[] = {
        {"/", "/dev/sda1", "ext4", Drive::Fixed},
        {"/media/u/USB STICK", "/dev/sdb1", "vfat", Drive::Removable},
        {"/mnt/nfs", "server:/export", "nfs4", Drive::Remote},
        {"/home", "/dev/nvme0n1p2", "ext4", Drive::Fixed},
        {"/media/sd", "/dev/mmcblk0p1", "exfat", Drive::Removable},
        {"/mnt/smb", "//host/share", "cifs", Drive::Remote},
        {"/mnt/ssh", "user@host:/", "fuse.sshfs", Drive::Remote},
        {"/media/crypt", "/dev/mapper/zent-test-crypt", "ext4", Drive::Removable},
        {"/media/cdrom", "/dev/sr0", "iso9660", Drive::Removable},
        {"/data", "/dev/zent-unknown1", "xfs", Drive::Fixed},
        {"/rpool/home", "rpool/home", "zfs", Drive::Fixed},
    };
    // Fatal, because the loop indexes `expected` by the length of `list`.
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(list[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(list[i].device, expected[i].device);
        EXPECT_EQ(list[i].fsType, expected[i].fsType);
        EXPECT_EQ(list[i].kind, expected[i].kind);
    }
}

TEST_F(DrivesTest, ALaterMountOnTheSamePointHidesTheEarlierOne)
{
    // The tmpfs on /mnt/b is not listed itself, yet it must hide the ext4 mount beneath it.
    // Dropping unwanted types before looking for hidden mounts would bring /mnt/b back.
    const auto list = drives(
        "/dev/sda1 /mnt/a ext4 rw 0 0\n"
        "/dev/sda1 /mnt/b ext4 rw 0 0\n"
        "/dev/sdb1 /mnt/a vfat rw 0 0\n"
        "tmpfs /mnt/b tmpfs rw 0 0\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].mountPoint, "/mnt/a");
    EXPECT_EQ(list[0].kind, Drive::Removable);
}

TEST_F(DrivesTest, ADamagedOrMissingTableGivesWhatCanBeRead)
{
    EXPECT_TRUE(listDrives(path("no-such-table"), path("sys/block")).empty());
    // A single word, an empty line and a device without a mount point are skipped one by one; the
    // good line after them still counts.
    const auto list = drives("garbage\n\n/dev/sda1\n/dev/sda1 /x ext4 rw 0 0\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].mountPoint, "/x");
    // Without the block tree nothing is known to be removable.
    const auto blind = listDrives(put("t2", "/dev/sdb1 /y vfat rw 0 0\n"), path("no-sys"));
    ASSERT_EQ(blind.size(), 1u);
    EXPECT_EQ(blind[0].kind, Drive::Fixed);
}

TEST(FreeBytes, OfTheRootAndOfAMissingPath)
{
    const auto root = freeBytes("/");
    ASSERT_TRUE(root);
    // Zero is a valid answer for a full disk, so failure is told by an empty result, as for the
    // two paths below.
    EXPECT_GE(*root, 0);
    EXPECT_FALSE(freeBytes("/zent-no-such-mount-point"));
    EXPECT_FALSE(freeBytes(""));
}

}  // namespace
