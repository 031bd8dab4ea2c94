/*
 * Keeps the effect order as six 4-bit effect indices packed into one atomic 32-bit word, slot i in
 * bits 4i to 4i+3, and converts it to and from the comma-joined token string. Writers go through
 * store, which checks for a permutation before publishing, or swapNeighbours, which retries a
 * compare-exchange. load unpacks a single snapshot, so toString prints one consistent order.
 * fromString builds a whole order first and hands it to store, so a rejected string changes
 * nothing.
 */
#include "fx/ChainOrder.h"

#include <string_view>

namespace qv::fx
{
namespace
{
constexpr const char* tokens[ChainOrder::slotCount] = { "ht", "tr", "ch", "fl", "dl", "rv" };
}

// The identity order packs to 0x543210, with slot 0's effect in the lowest nibble.
ChainOrder::ChainOrder() noexcept : packed (pack ({ 0, 1, 2, 3, 4, 5 })) {}

std::uint32_t ChainOrder::pack (const Slots& slots) noexcept
{
    std::uint32_t word = 0;
    for (int i = 0; i < slotCount; ++i)
        word |= (std::uint32_t) slots[(size_t) i] << (4 * i);
    return word;
}

ChainOrder::Slots ChainOrder::unpack (std::uint32_t word) noexcept
{
    Slots slots {};
    for (int i = 0; i < slotCount; ++i)
        slots[(size_t) i] = (int) ((word >> (4 * i)) & 0xfu);
    return slots;
}

ChainOrder::Slots ChainOrder::load() const noexcept
{
    return unpack (packed.load (std::memory_order_acquire));
}

bool ChainOrder::store (const Slots& slots) noexcept
{
    // One bit per effect index; a second hit on the same bit is a duplicate, so {0,0,2,3,4,5} is
    // refused before anything is stored.
    unsigned seen = 0;
    for (int effect : slots)
    {
        if (effect < 0 || effect >= slotCount || (seen & (1u << effect)) != 0)
            return false;
        seen |= 1u << effect;
    }
    packed.store (pack (slots), std::memory_order_release);
    return true;
}

void ChainOrder::swapNeighbours (int slot) noexcept
{
    // Slot 5 has no right neighbour, so it and any out-of-range slot do nothing.
    if (slot < 0 || slot + 1 >= slotCount)
        return;
    auto word = packed.load (std::memory_order_acquire);
    for (;;)
    {
        auto slots = unpack (word);
        std::swap (slots[(size_t) slot], slots[(size_t) slot + 1]);
        // On failure compare_exchange_weak reloads word with the latest order and the swap is
        // redone on it, so a concurrent store or swap is not lost; swapping slot 0 of 0x543210
        // gives 0x543201.
        if (packed.compare_exchange_weak (word, pack (slots), std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}

const char* ChainOrder::tokenOf (int effect) noexcept
{
    return effect >= 0 && effect < slotCount ? tokens[effect] : "";
}

juce::String ChainOrder::toString() const
{
    const auto slots = load();
    juce::String text;
    for (int i = 0; i < slotCount; ++i)
    {
        if (i > 0)
            text << ",";
        text << tokenOf (slots[(size_t) i]);
    }
    return text;
}

bool ChainOrder::fromString (const juce::String& text)
{
    // Read as UTF-8 bytes in one pass: a juce::String finds its i-th
    // character by walking from its start, and indexing it made a long
    // string cost its length squared (a 4 MB one, hours). The tokens are
    // ASCII, so comparing bytes compares them exactly.
    const std::string_view whole (text.toRawUTF8(), text.getNumBytesAsUTF8());
    Slots slots {};
    int count = 0;
    for (size_t start = 0;;)
    {
        // A seventh token is refused before it is read.
        if (count == slotCount)
            return false;
        const auto comma = whole.find (',', start);
        const auto token = whole.substr (start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        int effect = -1;
        for (int e = 0; e < slotCount; ++e)
            if (token == tokens[e])
                effect = e;
        // An empty token, from a trailing comma or an empty string, matches nothing and is
        // refused.
        if (effect < 0)
            return false;
        slots[(size_t) count++] = effect;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // Fewer than six tokens fail the count check; duplicates are refused by store.
    return count == slotCount && store (slots);
}
} // namespace qv::fx
