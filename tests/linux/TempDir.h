// SPDX-License-Identifier: MIT
// A private directory for one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/TempFolder.h"

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Writes `content` to `name`, creating the folders on the way.
    std::string put(const std::string& name, const std::string& content, mode_t mode = 0644) const
    {
        std::string file = path(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << content;
        ::chmod(file.c_str(), mode);
        return file;
    }

    zent_test::TempFolder folder_{"zent-linux"};
    const std::string& dir_ = folder_.path();
};
