// SPDX-License-Identifier: MIT
// The desktop host in the test's process, on a private folder of the test's own, with the
// build's plug-ins and pictures; the bar opened on it when a test asks.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/FormView.h"

namespace zent_test {

class DesktopHostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        host = std::make_unique<desktop::DesktopHost>(
            desktop::DesktopOptions{dir.path(), ZENT_PLUGIN_DIR, {ZENT_PLUGIN_DIR}, ZENT_PICTURE_DIR});
    }
    void TearDown() override
    {
        if (host)
            host->window().dialogs().setHook(nullptr);
        host.reset();
    }

    // A file in the private folder.
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // Answers every dialog with `answer`, noting its title in `seen`.
    void answerWith(std::function<void(QDialog&, desktop::DialogKind)> answer)
    {
        host->window().dialogs().setHook([this, answer = std::move(answer)](QDialog& d, desktop::DialogKind k) {
            seen.push_back(d.windowTitle().toStdString());
            answer(d, k);
        });
    }
    // The host window shown on a 1024 × 768 screen, and the bar opened on it.
    void openBar()
    {
        host->window().setGeometry(0, 0, 1024, 768);
        host->window().show();
        QString error;
        bar = host->openForm("zentform", &error);
        ASSERT_NE(bar, nullptr) << error.toStdString();
    }

    QTemporaryDir dir;
    std::unique_ptr<desktop::DesktopHost> host;
    desktop::FormView* bar = nullptr;
    std::vector<std::string> seen;  // the titles of the dialogs answered
};

}  // namespace zent_test
