// SPDX-License-Identifier: MIT
// Where the bar keeps what lives only while it runs: the script socket, the key records.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "platform/linux/PrivateDir.h"

namespace platform::linux_host {

// The folder `name` for the runtime files of user `uid`, held open (holdPrivateFolder):
// in $XDG_RUNTIME_DIR when that is an absolute path to a folder that passes
// checkPrivateFolder; else in a folder made fresh in /tmp, as mkdtemp makes it, so that
// no other user can have made it first, and found again through a link to it in the
// user's state folder ($XDG_STATE_HOME/zentrova), which no other user may write. Empty,
// with why, when neither can be had.
HeldFolder runtimeFolder(const std::string& name, std::string* why, uid_t uid = ::geteuid());

}  // namespace platform::linux_host
