// The checks a command makes on its input before it opens the port.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "cli/CliStatus.h"
#include "cli/Inputs.h"
#include "codec/stringoperation.h"

namespace {

// A hex view one character longer than the codec takes.  The pages are only
// reserved: the check must refuse it by its length, before reading a byte.
class OversizedView {
public:
    OversizedView()
        : size_(kLongestHexView + 1),
          data_(mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }
    ~OversizedView()
    {
        if (data_ != MAP_FAILED)
            munmap(data_, size_);
    }
    bool valid() const { return data_ != MAP_FAILED; }
    ByteView view() const { return {static_cast<const char*>(data_), size_}; }

private:
    size_t size_;
    void* data_;
};

TEST(CheckedCompactHexTest, RefusesAViewTooLongAsTooLong)
{
    const OversizedView input;
    ASSERT_TRUE(input.valid());
    testing::internal::CaptureStderr();
    try {
        CheckedCompactHex(input.view(), "Convert");
        ADD_FAILURE() << "accepted";
    } catch (const CommandEnds& end) {
        EXPECT_EQ(end.status, ExitUsage);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Convert: Input too long, a hex view holds at most 2147483646 characters\n");
}

}  // namespace
