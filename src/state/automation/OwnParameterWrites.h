#pragma once

namespace qv
{
/** A per-thread flag the audio thread raises around its own parameter writes
    (learned controllers, host automation). Host automation reads it in its
    parameter listener: a write made under it is still a change the engine
    must hear, but not one made by somebody else, so it does not re-seed the
    automation line. False on every new thread. */
bool& settingOwnParameter() noexcept;

/** Raises settingOwnParameter for its lifetime and puts back what was there. */
class ScopedOwnParameterWrite
{
public:
    ScopedOwnParameterWrite() noexcept : previous (settingOwnParameter()) { settingOwnParameter() = true; }
    ~ScopedOwnParameterWrite() { settingOwnParameter() = previous; }

    ScopedOwnParameterWrite (const ScopedOwnParameterWrite&) = delete;
    ScopedOwnParameterWrite& operator= (const ScopedOwnParameterWrite&) = delete;

private:
    bool previous;
};
} // namespace qv
