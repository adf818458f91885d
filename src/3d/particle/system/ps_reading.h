#pragma once

// What the reading of a particle system shares between its classes.

#include "wyx/3d/types.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <string>
#include <vector>

namespace KV3D
{

class CParticleSystem;
class CParticleSystemProcess;
class CPSLocatedBindable;

/// The objects that the stream creates while a system is read, so that a read that fails can free them all: the
/// stream's plain pointers own nothing.
struct CPSCreatedObjects
{
    std::vector<CParticleSystem *> Systems;
    std::vector<CParticleSystemProcess *> Processes;
    std::vector<CPSLocatedBindable *> Bindables;

    /// Null outside a read.
    static thread_local CPSCreatedObjects *Current;

    template <class T>
    static void note(std::vector<T *> CPSCreatedObjects::*list, T *object)
    {
        if (Current)
            (Current->*list).push_back(object);
    }

    template <class T>
    static void forget(std::vector<T *> CPSCreatedObjects::*list, T *object)
    {
        if (!Current)
            return;
        auto &objects = Current->*list;
        objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
    }
};

/// Whether `scheme` gives a colour at a distance: only a maker that takes its value from an input has one, not those
/// that keep or combine values.
template <class Maker>
bool takesDistance(const Maker &scheme)
{
    return scheme.hasSelectableInput();
}

/// A name that is kept only while names are loaded: its bytes are read in every case, so that what follows stays
/// in step.
void serialSkippableName(IStream &stream, std::string &name);

} // namespace KV3D
