// Reading QEMU's log pipe: whole lines, a bound on a line's length, and
// control back to the caller after every read.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "line_reader.h"

namespace {

using namespace std::chrono_literals;
using Status = LineReader::Status;

class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe(fds_), 0); }
    ~Pipe()
    {
        close(fds_[0]);
        if (fds_[1] >= 0)
            close(fds_[1]);
    }
    int read_end() const { return fds_[0]; }
    void write(const std::string &s) { ASSERT_EQ(::write(fds_[1], s.data(), s.size()), (ssize_t)s.size()); }
    void close_write()
    {
        close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

// Calls next() until it gives something other than Partial, with a bound.
Status next_settled(LineReader &reader, std::string &line)
{
    for (int i = 0; i < 1000; ++i) {
        Status s = reader.next(line, 50ms);
        if (s != Status::Partial)
            return s;
    }
    return Status::Partial;
}

TEST(LineReader, HandsOutWholeLinesThenTheEnd)
{
    Pipe p;
    LineReader reader(p.read_end());
    std::string line;
    p.write("first\nsec");
    ASSERT_EQ(next_settled(reader, line), Status::Line);
    EXPECT_EQ(line, "first");
    EXPECT_EQ(next_settled(reader, line), Status::Timeout);  // "sec" is not a line yet
    p.write("ond\nlast");
    p.close_write();
    ASSERT_EQ(next_settled(reader, line), Status::Line);
    EXPECT_EQ(line, "second");
    ASSERT_EQ(next_settled(reader, line), Status::Line);
    EXPECT_EQ(line, "last");  // the writer's last words, without a newline
    EXPECT_EQ(next_settled(reader, line), Status::End);
}

// A writer that sends bytes without a newline must neither hold the reader
// nor make it keep them all.
TEST(LineReader, ReturnsAfterEachReadAndCutsAnOverLongLine)
{
    Pipe p;
    LineReader reader(p.read_end());
    std::string line;
    p.write(std::string(1000, 'x'));
    EXPECT_EQ(reader.next(line, 50ms), Status::Partial) << "the caller gets control back";

    std::string rest(LineReader::kMaxLine, 'y');
    rest[0] = 'z';
    for (size_t i = 0; i < rest.size(); i += 4096)
        p.write(rest.substr(i, 4096));
    ASSERT_EQ(next_settled(reader, line), Status::TooLong);
    EXPECT_EQ(line.size(), LineReader::kMaxLine);
    EXPECT_EQ(line.substr(998, 3), "xxz");

    p.write(std::string(5000, 'y') + "\nnext line\n");  // the rest of the long line is dropped
    ASSERT_EQ(next_settled(reader, line), Status::Line);
    EXPECT_EQ(line, "next line");
}

TEST(LineReader, CutsAnOverLongLineThatCameWhole)
{
    Pipe p;
    LineReader reader(p.read_end());
    std::string line;
    std::string lng(LineReader::kMaxLine + 10, 'a');
    p.write(lng.substr(0, LineReader::kMaxLine - 100));
    EXPECT_EQ(next_settled(reader, line), Status::Timeout);
    p.write(lng.substr(LineReader::kMaxLine - 100) + "\nok\n");
    ASSERT_EQ(next_settled(reader, line), Status::TooLong);
    EXPECT_EQ(line.size(), LineReader::kMaxLine);
    ASSERT_EQ(next_settled(reader, line), Status::Line);
    EXPECT_EQ(line, "ok");
}

} // namespace
