#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

/*  What a host hands the VST3 plug-in in its calls, for the bare host
    (Vst3Host) and the host-call fuzz target alike: an event list, parameter
    changes and a stream over a state's bytes. Each lives as long as the
    host's call or the host itself (the plug-in may not keep them past the
    call), so their reference counts are not kept. Each list reserves its
    room when it is made, before any block: the host makes no heap call
    while the plug-in processes. Only files built with the SDK's include
    path include this header. */

namespace hostcheck::vst3objects
{
using namespace Steinberg;

inline bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

/** The queries and reference counts of a host object that answers for one
    interface and lives longer than any call that hands it over. */
#define HOSTCHECK_VST3_OBJECT(Interface)                                                                                   \
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override                       \
    {                                                                                                                      \
        if (hostcheck::vst3objects::sameIid (wanted, Interface##_iid)                                                      \
            || hostcheck::vst3objects::sameIid (wanted, Steinberg::FUnknown_iid))                                          \
        {                                                                                                                  \
            *obj = this;                                                                                                   \
            return Steinberg::kResultOk;                                                                                   \
        }                                                                                                                  \
        *obj = nullptr;                                                                                                    \
        return Steinberg::kNoInterface;                                                                                    \
    }                                                                                                                      \
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }                                                           \
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

/** A block's events; addEvent refuses past the room reserved. */
class Events final : public Vst::IEventList
{
public:
    explicit Events (size_t room) { events.reserve (room); }
    HOSTCHECK_VST3_OBJECT (Vst::IEventList)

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

/** One parameter's points in a block. */
class Queue final : public Vst::IParamValueQueue
{
public:
    struct Point
    {
        int32 sample = 0;
        Vst::ParamValue value = 0.0;
    };

    HOSTCHECK_VST3_OBJECT (Vst::IParamValueQueue)

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        sampleOffset = points[(size_t) index].sample;
        value = points[(size_t) index].value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        if (points.size() == points.capacity())
            return kResultFalse;
        index = (int32) points.size();
        points.push_back ({ sampleOffset, value });
        return kResultOk;
    }

    Vst::ParamID id = 0;
    std::vector<Point> points;
};

/** A block's parameter changes: at most `queueRoom` parameters of at most `pointRoom` points each. */
class Changes final : public Vst::IParameterChanges
{
public:
    Changes (size_t queueRoom, size_t pointRoom) : queues (queueRoom)
    {
        for (auto& queue : queues)
            queue.points.reserve (pointRoom);
    }
    HOSTCHECK_VST3_OBJECT (Vst::IParameterChanges)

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

/** A stream over a block of memory, as a host hands a saved state over or
    takes one: without its size (the plug-in reads until it runs dry), with
    it, or with it and in pieces of at most `pieceBytes` a read, as some
    hosts' streams do. What the plug-in writes collects in `written`. */
class Stream final : public IBStream, public ISizeableStream
{
public:
    Stream (const void* bytes, size_t count, bool sizedStream = false, int32 pieceBytes = std::numeric_limits<int32>::max())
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
        // An empty chunk has no bytes to point at, and copying none from nowhere is still undefined.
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

/** The object's interface, or null where it has none; the caller releases what it gets. */
template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}
} // namespace hostcheck::vst3objects
