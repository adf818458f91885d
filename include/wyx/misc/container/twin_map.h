#pragma once

#include "wyx/misc/log/debug.h"

#include <map>

namespace KVMISC
{

/// Pairs of values, in which either value finds the other.
template <class A, class B>
class CTwinMap
{
public:
    /// Neither value may be in a pair yet.
    void add(const A &valueA, const B &valueB)
    {
        kvassert(!getB(valueA));
        kvassert(!getA(valueB));
        _AToB.emplace(valueA, valueB);
        _BToA.emplace(valueB, valueA);
    }

    /// The value must be in a pair.
    void removeWithB(const B &valueB)
    {
        const auto itB = _BToA.find(valueB);
        kvassert(itB != _BToA.end());
        if (itB == _BToA.end())
            return;
        const bool hadPartner = _AToB.erase(itB->second) > 0;
        kvassertAs(hadPartner, "itA != _AToB.end()");
        _BToA.erase(itB);
    }

    /// Null for a value that is in no pair.
    const B *getB(const A &valueA) const { return partnerIn(_AToB, valueA); }
    const A *getA(const B &valueB) const { return partnerIn(_BToA, valueB); }

    const std::map<A, B> &getAToBMap() const { return _AToB; }

private:
    template <class Key, class Partner>
    static const Partner *partnerIn(const std::map<Key, Partner> &map, const Key &key)
    {
        const auto found = map.find(key);
        return found != map.end() ? &found->second : nullptr;
    }

    std::map<A, B> _AToB;
    std::map<B, A> _BToA;
};

} // namespace KVMISC
