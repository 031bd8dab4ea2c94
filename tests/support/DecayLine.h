#pragma once

/** A least-squares line through levels in dB against time, and the time in
    which that line falls 60 dB: the decay-time fit every T60 measurement in
    the tests shares, whatever it takes its levels from. */
namespace testsupport
{
class DecayLine
{
public:
    void add (double seconds, double db)
    {
        st += seconds;
        sd += db;
        stt += seconds * seconds;
        std_ += seconds * db;
        ++n;
    }

    double secondsTo60dB() const
    {
        const double slope = (n * std_ - st * sd) / (n * stt - st * st);
        return -60.0 / slope;
    }

private:
    double st = 0, sd = 0, stt = 0, std_ = 0;
    int n = 0;
};
} // namespace testsupport
