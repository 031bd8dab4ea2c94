#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

/*  What a host hands the VST3 plug-in in its calls, made as the
    vst3_host_calls fuzz target needs them: an event list, parameter changes,
    an attribute list and a message that may hand over a text without its
    end, and a stream over a state's bytes. Each lives as long as the host's
    call (the plug-in may not keep them past it), so their reference counts
    are not kept. Each list reserves its room once, before any block: the
    host makes no heap call while the plug-in processes. Only the fuzz
    target's source includes this header (it needs the SDK's include path). */

namespace qv::fuzz::hostobjects
{
using namespace Steinberg;

inline bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

#define ORVO_HOST_OBJECT(Interface)                                                       \
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override           \
    {                                                                                    \
        if (sameIid (wanted, Interface##_iid) || sameIid (wanted, FUnknown_iid))         \
        {                                                                                \
            *obj = this;                                                                 \
            return kResultOk;                                                            \
        }                                                                                \
        *obj = nullptr;                                                                  \
        return kNoInterface;                                                             \
    }                                                                                    \
    uint32 PLUGIN_API addRef() override { return 1; }                                    \
    uint32 PLUGIN_API release() override { return 1; }

class Events final : public Vst::IEventList
{
public:
    explicit Events (size_t room) { events.reserve (room); }
    ORVO_HOST_OBJECT (Vst::IEventList)

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kResultFalse;
        e = events[(size_t) index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        if (events.size() == events.capacity())
            return kResultFalse;
        events.push_back (e);
        return kResultOk;
    }

    std::vector<Vst::Event> events;
};

class Queue final : public Vst::IParamValueQueue
{
public:
    ORVO_HOST_OBJECT (Vst::IParamValueQueue)

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        if (points.size() == points.capacity())
            return kResultFalse;
        index = (int32) points.size();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

class Changes final : public Vst::IParameterChanges
{
public:
    Changes (size_t queueRoom, size_t pointRoom) : queues (queueRoom)
    {
        for (auto& queue : queues)
            queue.points.reserve (pointRoom);
    }
    ORVO_HOST_OBJECT (Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (int32 i = 0; i < used; ++i)
            if (queues[(size_t) i].id == id)
            {
                index = i;
                return &queues[(size_t) i];
            }
        if (used == (int32) queues.size())
            return nullptr;
        index = used;
        auto& queue = queues[(size_t) used++];
        queue.id = id;
        queue.points.clear();
        return &queue;
    }

    void clear() { used = 0; }

    std::vector<Queue> queues;
    int32 used = 0;
};

/** An attribute list holding at most one integer and one text, each under
    its own id. The text is handed over as a host that copies its own buffer
    does: when `terminated` is false, the bytes the plug-in's room holds of
    it and no end. */
class Attributes final : public Vst::IAttributeList
{
public:
    ORVO_HOST_OBJECT (Vst::IAttributeList)

    tresult PLUGIN_API setInt (AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API getInt (AttrID id, int64& value) override
    {
        if (id == nullptr || ! hasInteger || integerId != id)
            return kResultFalse;
        value = integer;
        return kResultOk;
    }
    tresult PLUGIN_API setFloat (AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat (AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString (AttrID, const Vst::TChar*) override { return kResultFalse; }
    tresult PLUGIN_API getString (AttrID id, Vst::TChar* string, uint32 sizeInBytes) override
    {
        if (id == nullptr || ! hasText || textId != id || string == nullptr)
            return kResultFalse;
        const auto room = (size_t) sizeInBytes / sizeof (Vst::TChar);
        if (room == 0)
            return kResultFalse;
        if (terminated)
        {
            const auto n = std::min (text.size(), room - 1);
            std::copy_n (text.begin(), n, string);
            string[n] = 0;
        }
        else
        {
            std::copy_n (text.begin(), std::min (text.size(), room), string);
        }
        return kResultOk;
    }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kResultFalse; }

    bool hasInteger = false, hasText = false, terminated = true;
    std::string integerId, textId;
    int64 integer = 0;
    std::u16string text;
};

class Message final : public Vst::IMessage
{
public:
    ORVO_HOST_OBJECT (Vst::IMessage)

    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId != nullptr ? newId : ""; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return withAttributes ? &attributes : nullptr; }

    std::string id;
    bool withAttributes = true;
    Attributes attributes;
};

/** A stream over a block of memory, as a host hands a saved state over or takes one: without its size, with it, or with
    it and in pieces of at most `piece` bytes a read. */
class Stream final : public IBStream, public ISizeableStream
{
public:
    Stream (const void* bytes, size_t count, bool sizedStream, int32 pieceBytes)
        : data (static_cast<const char*> (bytes)), size ((int64) count), sized (sizedStream), piece (std::max<int32> (1, pieceBytes))
    {
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (sameIid (wanted, IBStream_iid) || sameIid (wanted, FUnknown_iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }
        if (sized && sameIid (wanted, ISizeableStream_iid))
        {
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::max<int64> (0, std::min<int64> ({ numBytes, piece, size - position }));
        if (n > 0)
            std::memcpy (buffer, data + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
            return kInvalidArgument;
        written.insert (written.end(), static_cast<const char*> (buffer), static_cast<const char*> (buffer) + numBytes);
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : size;
        position = std::clamp<int64> (base + pos, 0, size);
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }
    tresult PLUGIN_API getStreamSize (int64& result) override
    {
        result = size;
        return kResultOk;
    }
    tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

    std::vector<char> written;

private:
    const char* data;
    int64 size, position = 0;
    bool sized;
    int64 piece;
};

#undef ORVO_HOST_OBJECT
} // namespace qv::fuzz::hostobjects
