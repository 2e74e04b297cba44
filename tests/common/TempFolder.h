// SPDX-License-Identifier: MIT
// A folder of the test's own under the temporary directory, removed with all it holds
// when it goes, unless kept for a failure to be looked into.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zent_test {

class TempFolder {
public:
    // `prefix` names it, as in /tmp/PREFIX.XXXXXX.
    explicit TempFolder(const std::string& prefix = "zent")
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        if (::mkdtemp(tmpl.data()))
            path_ = tmpl;
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!path_.empty() && !kept_)
            std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when it could not be made.
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

}  // namespace zent_test
