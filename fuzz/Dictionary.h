#pragma once

#include "fuzz/Seeds.h"

#include <vector>

/*  A libFuzzer dictionary of what a format's documents are made of: each
    element's tag opened and closed, each attribute's name with its opening
    quote, and each name="value" pair (a space before it, so that it reads
    well inserted after a name or a value) short enough to be a word rather than
    a block of data. It is made from the documents the instrument writes
    today (instrumentSeeds), so it follows the formats as they change; the
    names a reader takes that no document of ours holds are written by hand
    in fuzz/dict/<format>.dict, which fuzz/run.sh puts before these. */

namespace qv::fuzz
{
/** The dictionary's lines (libFuzzer's "quoted" form, one entry a line) for
    these XML documents. */
juce::String dictionaryOf (const std::vector<Seed>& documents);
} // namespace qv::fuzz
