#pragma once

#include <cstdint>

namespace qv::midi
{
/*  One MIDI channel message read from raw bytes, with the checks every
    reader needs: a status byte of 0x80..0xEF, as many data bytes as the kind
    takes, and each data byte cut to its 7 bits. Everything that reads
    controllers decodes through here, so a malformed message (a data byte
    with its top bit set, a controller without its value) means the same
    thing, or nothing, to all of them. */
struct ChannelMessage
{
    int kind = 0;    // the status's upper nibble: 0x80 note-off ... 0xE0 pitch bend
    int channel = 0; // 1..16
    int data1 = 0;   // 0..127
    int data2 = 0;   // 0..127; 0 for the two-byte kinds

    /** The message in data, or nothing (kind 0) when the bytes are not a
        whole channel message. */
    static ChannelMessage decode (const std::uint8_t* data, int size) noexcept
    {
        if (data == nullptr || size < 1 || data[0] < 0x80 || data[0] >= 0xF0)
            return {};
        const int kind = data[0] & 0xF0;
        const int needed = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        if (size < needed)
            return {};
        return { kind, (data[0] & 0x0F) + 1, data[1] & 0x7F, needed == 3 ? (data[2] & 0x7F) : 0 };
    }

    bool isValid() const noexcept { return kind != 0; }
    bool isController (int number) const noexcept { return kind == 0xB0 && data1 == number; }
};
} // namespace qv::midi
