// SPDX-License-Identifier: MIT
// The desktop host's picture reader on files that are no picture it could show: each
// is refused at once, without blocking, and the picture held before is kept.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "platform/desktop/DesktopHost.h"
#include "tests/desktop/HostFixture.h"
#include "tests/reliability/HostilePictures.h"

namespace {

using zent_test::HostilePicture;

class DesktopHostilePicture : public zent_test::DesktopHostFixture,
                              public ::testing::WithParamInterface<HostilePicture> {};

TEST_P(DesktopHostilePicture, RefusedAndThePictureHeldIsKept)
{
    QImage good(3, 2, QImage::Format_RGB32);
    good.fill(Qt::blue);
    ASSERT_TRUE(good.save(QString::fromStdString(path("good.png"))));
    host::Graphic g;
    ASSERT_TRUE(host->readPicture(path("good.png"), g));

    GetParam().make(path("hostile"));
    EXPECT_FALSE(host->readPicture(path("hostile"), g));
    EXPECT_EQ(g.source, path("good.png"));
    EXPECT_EQ(g.width, 3);
    EXPECT_EQ(g.height, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, DesktopHostilePicture, ::testing::ValuesIn(zent_test::hostilePictures()),
                         [](const ::testing::TestParamInfo<HostilePicture>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
