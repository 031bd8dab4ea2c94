#pragma once

#include "params/Builder.h"

namespace qv::follower
{
/** Adds the seven parameters of follower `number` (1-based): ids "fol" +
    number + suffix, names "Follower " + number + " " + label. */
void addParameters (qv::params::Builder& builder, int number);
} // namespace qv::follower
