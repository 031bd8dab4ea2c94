// Generates the walnut veneer texture of the editor's end cheeks: a baseline
// JPEG, 320 x 3072 px, with the grain running down the long side. The grain is
// drawn from seeded value noise, so the same seed always gives the same wood.
//
//   g++ -O2 -std=c++17 WalnutVeneer.cpp -ljpeg -o walnut && ./walnut out.jpg [seed]

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int width = 320;
constexpr int height = 3072;

std::uint32_t seedValue = 20240611u;

std::uint32_t hash (std::int32_t x, std::int32_t y, std::uint32_t salt)
{
    std::uint32_t h = seedValue ^ (salt * 0x9E3779B9u);
    h ^= (std::uint32_t) x * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= (std::uint32_t) y * 0xC2B2AE35u;
    h ^= h >> 16; h *= 0x7FEB352Du;
    h ^= h >> 15; h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double lattice (std::int32_t x, std::int32_t y, std::uint32_t salt)
{
    return (hash (x, y, salt) & 0xFFFFFF) / double (0xFFFFFF) * 2.0 - 1.0;
}

double smooth (double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise in -1..1, smooth between integer lattice points.
double noise (double x, double y, std::uint32_t salt)
{
    const auto xi = (std::int32_t) std::floor (x), yi = (std::int32_t) std::floor (y);
    const double fx = smooth (x - xi), fy = smooth (y - yi);
    const double a = lattice (xi, yi, salt), b = lattice (xi + 1, yi, salt);
    const double c = lattice (xi, yi + 1, salt), d = lattice (xi + 1, yi + 1, salt);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

double fractal (double x, double y, std::uint32_t salt, int octaves)
{
    double sum = 0.0, amplitude = 0.5;
    for (int i = 0; i < octaves; ++i)
    {
        sum += amplitude * noise (x, y, salt + (std::uint32_t) i * 17u);
        x *= 2.03; y *= 2.03; amplitude *= 0.5;
    }
    return sum;
}

std::uint8_t toByte (double v) { return (std::uint8_t) std::clamp (std::lround (v * 255.0), 0L, 255L); }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s out.jpg [seed]\n", argv[0]);
        return 2;
    }
    if (argc > 2)
        seedValue = (std::uint32_t) std::strtoul (argv[2], nullptr, 10);

    std::vector<std::uint8_t> rgb ((size_t) width * height * 3);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Growth rings seen edge-on: bands across x that wander slowly along y.
            const double wander = 38.0 * fractal (x * 0.004, y * 0.0011, 1, 4)
                                + 9.0 * std::sin (y * 0.0037 + 1.3) + 4.0 * std::sin (y * 0.011);
            const double u = x + wander;
            const double ringPhase = u * 0.105 + 2.4 * fractal (x * 0.01, y * 0.002, 2, 3);
            const double ring = std::pow (0.5 + 0.5 * std::sin (ringPhase), 3.0);

            // Long pores and fine streaks along the grain.
            const double pores = fractal (x * 0.55, y * 0.018, 3, 3);
            const double streak = fractal (x * 0.12, y * 0.004, 4, 3);
            // Broad figure: lighter and darker flames across the leaf.
            const double figure = fractal (x * 0.006, y * 0.0025, 5, 3);

            double light = 0.58 + 0.17 * figure + 0.10 * streak - 0.17 * ring - 0.06 * std::max (pores, 0.0);
            light = std::clamp (light, 0.05, 1.0);

            // Raw walnut veneer is a greyish brown; the cheeks' grading deepens it
            // to chocolate. Red stays above green above blue at every brightness.
            const double r = light * 0.97 + 0.02;
            const double g = light * 0.77 + 0.01 * figure;
            const double b = light * 0.69;

            auto* p = &rgb[((size_t) y * width + x) * 3];
            p[0] = toByte (r); p[1] = toByte (g); p[2] = toByte (b);
        }
    }

    FILE* out = std::fopen (argv[1], "wb");
    if (out == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    jpeg_stdio_dest (&info, out);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, 88, TRUE);
    jpeg_start_compress (&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = &rgb[(size_t) info.next_scanline * width * 3];
        jpeg_write_scanlines (&info, &row, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    std::fclose (out);
    return 0;
}
