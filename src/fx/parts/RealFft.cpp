#include "fx/parts/RealFft.h"

#include "JuceIncludes.h"

#include <algorithm>

#if QV_HAVE_FFTW
 #include <fftw3.h>
 #include <mutex>
#endif

namespace qv::fx
{
namespace
{
class FrameworkFft final : public RealFft
{
public:
    explicit FrameworkFft (int order) : fft (order) {}
    void forward (float* data) noexcept override { fft.performRealOnlyForwardTransform (data, true); }
    void inverse (float* data) noexcept override { fft.performRealOnlyInverseTransform (data); }

private:
    juce::dsp::FFT fft;
};

#if QV_HAVE_FFTW
// FFTW's planner is not thread-safe; two instances may prepare at once.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

class FftwFft final : public RealFft
{
public:
    explicit FftwFft (int order) : size (1 << order)
    {
        std::lock_guard<std::mutex> guard (plannerLock());
        // Out of place between two arrays of our own, planned by estimate:
        // the same arithmetic on every run, so renders repeat bit for bit.
        // A plan may only be run on arrays placed as it was planned (an
        // in-place plan of 256 points or more is a buffered one, which takes
        // a buffer from the heap on every run), and arrays of FFTW's own
        // alignment let it plan its vector code, several times faster than
        // the scalar code an unaligned plan is held to. So the caller's data
        // is copied in and out, which costs little beside the transform.
        in = fftwf_alloc_real ((size_t) (2 * size + 2));
        work = fftwf_alloc_real ((size_t) (2 * size + 2));
        const unsigned flags = FFTW_ESTIMATE;
        forwardPlan = fftwf_plan_dft_r2c_1d (size, in, reinterpret_cast<fftwf_complex*> (work), flags);
        inversePlan = fftwf_plan_dft_c2r_1d (size, reinterpret_cast<fftwf_complex*> (in), work, flags);
    }

    ~FftwFft() override
    {
        std::lock_guard<std::mutex> guard (plannerLock());
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
        fftwf_free (work);
        fftwf_free (in);
    }

    void forward (float* data) noexcept override
    {
        std::copy (data, data + size, in);
        fftwf_execute (forwardPlan);
        std::copy (work, work + size + 2, data);
    }

    void inverse (float* data) noexcept override
    {
        std::copy (data, data + size + 2, in);
        fftwf_execute (inversePlan); // spoils in, which is ours
        juce::FloatVectorOperations::multiply (data, work, 1.0f / (float) size, size);
    }

private:
    int size;
    float* in = nullptr;
    float* work = nullptr;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};
#endif
} // namespace

std::unique_ptr<RealFft> makeFrameworkFft (int order)
{
    return std::make_unique<FrameworkFft> (order);
}

std::unique_ptr<RealFft> makeFftwFft (int order)
{
#if QV_HAVE_FFTW
    return std::make_unique<FftwFft> (order);
#else
    juce::ignoreUnused (order);
    return nullptr;
#endif
}

std::unique_ptr<RealFft> makeRealFft (int order)
{
    if (auto fftw = makeFftwFft (order))
        return fftw;
    return makeFrameworkFft (order);
}
} // namespace qv::fx
