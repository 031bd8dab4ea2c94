#pragma once

#include "tools/hostcheck/Vst3HostObjects.h"

#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <algorithm>
#include <string>

/*  What a host hands the VST3 plug-in in its calls, made as the
    vst3_host_calls fuzz target needs them: the bare host's event list,
    parameter changes and stream (tools/hostcheck/Vst3HostObjects.h), and an
    attribute list and a message that may hand over a text without its end.
    Each lives as long as the host's call (the plug-in may not keep them
    past it), so their reference counts are not kept. Only the fuzz
    target's sources include this header (it needs the SDK's include path). */

namespace qv::fuzz::hostobjects
{
using namespace Steinberg;
using hostcheck::vst3objects::Changes;
using hostcheck::vst3objects::Events;
using hostcheck::vst3objects::Queue;
using hostcheck::vst3objects::Stream;

/** An attribute list holding at most one integer and one text, each under
    its own id. The text is handed over as a host that copies its own buffer
    does: when `terminated` is false, the bytes the plug-in's room holds of
    it and no end. */
class Attributes final : public Vst::IAttributeList
{
public:
    HOSTCHECK_VST3_OBJECT (Vst::IAttributeList)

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
    HOSTCHECK_VST3_OBJECT (Vst::IMessage)

    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId != nullptr ? newId : ""; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return withAttributes ? &attributes : nullptr; }

    std::string id;
    bool withAttributes = true;
    Attributes attributes;
};
} // namespace qv::fuzz::hostobjects
