#pragma once

#include <memory>

namespace qv::fx
{
/** A real FFT of 2^order points for the band splitters, in the framework's
    layout: forward() turns N reals into N/2 + 1 interleaved complex bins,
    inverse() turns those bins back into N reals scaled by 1/N. Buffers
    hold 2N floats. Made in prepare, never on the audio thread's way.

    Two engines: the framework's (Accelerate on macOS, its own portable code
    elsewhere) and FFTW where the build has it, several times faster than
    the portable code at the splitters' sizes. makeRealFft picks FFTW when
    it is there. */
class RealFft
{
public:
    virtual ~RealFft() = default;
    virtual void forward (float* data) noexcept = 0;
    virtual void inverse (float* data) noexcept = 0;
};

std::unique_ptr<RealFft> makeFrameworkFft (int order);

/** Null when the build has no FFTW. */
std::unique_ptr<RealFft> makeFftwFft (int order);

/** FFTW when the build has it, else the framework's. */
std::unique_ptr<RealFft> makeRealFft (int order);
} // namespace qv::fx
