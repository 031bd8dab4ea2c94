#include <gtest/gtest.h>

#include "state/Base64Block.h"

namespace base64_block_test
{

/*  The framework's decoder of "<count>.<text>" sizes its block by the count
    before it reads the text: "-1." threw std::bad_alloc as a host opened an
    LV2 session, and a large count allocates gigabytes. Every block the
    framework itself encodes fits; a count its text cannot carry does not. */

TEST (Base64Block, ACountTheTextCannotCarryIsRefusedAndEveryEncodedBlockFits)
{
    const std::pair<const char*, bool> cases[] = {
        { "-1.", false },
        { "-1.AAAA", false },
        { "+3.AAAA", false },
        { " 3.AAAA", false },
        { "3e0.AAAA", false },
        { ".AAAA", false },
        { "4.AAAA", false },            // four characters carry three bytes
        { "3.AAAA", true },
        { "0.", true },
        { "99999999999.AAAA", false },  // eleven digits
        { "2147483648.", false },
        { "no dot decodes to nothing", true },
        { "", true },
    };
    for (const auto& [text, fits] : cases)
        EXPECT_EQ (qv::base64block::fits (text), fits) << text;

    juce::Random random (54);
    for (size_t size = 0; size < 200; ++size)
    {
        juce::MemoryBlock block (size);
        random.fillBitsRandomly (block.getData(), size);
        const auto text = block.toBase64Encoding();
        ASSERT_TRUE (qv::base64block::fits (text)) << text;
        if (size > 0)
        {
            // One byte more than the text carries is refused.
            const auto dot = text.indexOfChar ('.');
            const auto carried = (text.length() - dot - 1) * 6 / 8;
            EXPECT_FALSE (qv::base64block::fits (juce::String (carried + 1) + text.substring (dot))) << text;
        }
    }
}

} // namespace base64_block_test
