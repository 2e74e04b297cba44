// SPDX-License-Identifier: MIT
// The bar's text stream over the host's files: what is written reaches the file whole
// and in order, a failure anywhere fails the close, and nothing carries over to the
// next file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NullHost.h"
#include "host/Objects.h"

namespace {

// What one file received: its pieces, in order, and whether it was closed.
struct Received {
    std::vector<std::string> pieces;
    bool closed = false;
    std::string whole() const
    {
        std::string all;
        for (const std::string& p : pieces)
            all += p;
        return all;
    }
};

class RecordingFile : public host::TextFile {
public:
    RecordingFile(Received& into, bool failWrites) : into_(into), failWrites_(failWrites) {}
    bool readLine(host::String&) override { return false; }
    bool eof() const override { return true; }
    bool write(const host::String& text) override
    {
        EXPECT_FALSE(into_.closed) << "written after close";
        into_.pieces.push_back(text);
        return !failWrites_;
    }
    host::FileResult close() override
    {
        into_.closed = true;
        return {};
    }

private:
    Received& into_;
    bool failWrites_;
};

// Hands out a recording file for each opening, or none once `refuse` is set.
class FileHost : public zent_test::NullHost {
public:
    host::OpenedText openText(const host::String&, host::TextMode) override
    {
        if (refuse)
            return {nullptr, "refused"};
        files.push_back(std::make_unique<Received>());
        return {std::make_unique<RecordingFile>(*files.back(), failWrites), {}};
    }
    std::vector<std::unique_ptr<Received>> files;
    bool refuse = false;
    bool failWrites = false;
};

// Compared here rather than by EXPECT_EQ, whose line diff of megabytes of text would
// take the machine's memory.
::testing::AssertionResult sameText(const std::string& got, const std::string& want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), want.size())),
                      want.begin())
            .first -
        got.begin());
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were written, the first difference at byte " << at;
}

// Opens the stream on a new file, writes one line and closes it: how that went.
host::FileResult writeOneLine(host::TextStream& stream, FileHost& host, const std::string& line)
{
    stream.open(host, ":PRIV:Mcrolist.txt", "nw");
    stream.writeLine(line);
    return stream.close();
}

TEST(TextStream, WhatIsWrittenReachesTheFileWholeAndInOrder)
{
    FileHost host;
    host::TextStream stream;
    ASSERT_TRUE(stream.open(host, ":PRIV:Mcrolist.txt", "nw"));
    // A few megabytes, so that the text is handed over in more than one piece.
    std::string expected;
    for (int i = 1; i <= 100000; ++i) {
        const std::string line = "Ctrl+F" + std::to_string(i % 12 + 1) + " = Macro number " + std::to_string(i);
        if (i % 1000 == 0) {
            stream.writeString(line);
            expected += line;
        } else {
            stream.writeLine(line);
            expected += line + "\n";
        }
    }
    stream.writeLine("");
    expected += "\n";
    EXPECT_EQ(stream.close().status, host::FileResult::Status::Done);
    ASSERT_EQ(host.files.size(), 1u);
    EXPECT_TRUE(host.files[0]->closed);
    EXPECT_TRUE(sameText(host.files[0]->whole(), expected));
}

TEST(TextStream, AFailedWriteFailsTheCloseAndTheFileIsStillClosed)
{
    FileHost host;
    host.failWrites = true;
    host::TextStream stream;
    EXPECT_FALSE(writeOneLine(stream, host, "ZENTRKEY1|M|x||m|").written());
    ASSERT_EQ(host.files.size(), 1u);
    EXPECT_EQ(host.files[0]->whole(), "ZENTRKEY1|M|x||m|\n");
    EXPECT_TRUE(host.files[0]->closed) << "the host hears how the write ended";
}

TEST(TextStream, NothingCarriesOverToTheNextFile)
{
    FileHost host;
    host::TextStream stream;
    ASSERT_TRUE(stream.open(host, ":PRIV:Mcrolist.txt", "nw"));
    stream.writeLine("left unclosed");
    ASSERT_TRUE(stream.open(host, ":PRIV:Mcrolist.txt", "nw"));
    stream.writeLine("second");
    EXPECT_EQ(stream.close().status, host::FileResult::Status::Done);
    ASSERT_EQ(host.files.size(), 2u);
    EXPECT_EQ(host.files[0]->whole(), "");
    EXPECT_FALSE(host.files[0]->closed) << "a file dropped unclosed is never committed";
    EXPECT_EQ(host.files[1]->whole(), "second\n");

    // A file that could not be opened takes nothing, and the next one starts clean.
    host.refuse = true;
    const host::FileResult refused = writeOneLine(stream, host, "lost");
    EXPECT_FALSE(refused.written());
    EXPECT_EQ(refused.reason, "refused") << "the opening's reason comes back at the close";
    host.refuse = false;
    const host::FileResult third = writeOneLine(stream, host, "third");
    EXPECT_EQ(third.status, host::FileResult::Status::Done);
    EXPECT_EQ(third.reason, "");
    ASSERT_EQ(host.files.size(), 3u);
    EXPECT_EQ(host.files[2]->whole(), "third\n");
}

}  // namespace
