#pragma once

#include "wyx/3d/animation/key.h"

#include <span>

namespace KV3D
{

/// How a track closes on itself.
struct CKeyLoop
{
    bool Looping;
    /// The time from the last key to the end of the loop.
    float TailGap;
};

// Each fills the derived fields of keys in time order.

template <class T>
void deriveKeyFields(std::span<CKeyTCB<T>> keys, CKeyLoop loop);
void deriveKeyFields(std::span<CKeyTCB<KVMISC::CAngleAxis>> keys, CKeyLoop loop);

/// Also negates values, so that each is on the near side of the one before.
void deriveKeyFields(std::span<CKeyBezier<CQuat>> keys, CKeyLoop loop);

} // namespace KV3D
