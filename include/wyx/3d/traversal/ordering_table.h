#pragma once

#include "wyx/misc/log/debug.h"
#include "wyx/misc/types.h"

#include <vector>

namespace KV3D
{

/// Sorts borrowed elements into buckets without comparing them. A walk takes the buckets from 0 up, and in each the
/// element inserted last first.
template <class T>
class COrderingTable
{
public:
    /// Leaves the table empty.
    void init(uint32 bucketCount)
    {
        _Heads.assign(bucketCount, End);
        _Nodes.clear();
    }

    uint32 getSize() const { return static_cast<uint32>(_Heads.size()); }

    /// Empties the table. It keeps its storage, so refilling it allocates nothing.
    void reset()
    {
        if (!_Nodes.empty())
            init(getSize());
    }

    /// `bucket` must be below getSize.
    void insert(uint32 bucket, T *element)
    {
        _Nodes.push_back({element, _Heads[bucket]});
        _Heads[bucket] = static_cast<uint32>(_Nodes.size() - 1);
    }

    template <class Visit>
    void forEach(Visit visit) const
    {
        if (_Nodes.empty())
            return;
        for (const uint32 head : _Heads)
            for (uint32 node = head; node != End; node = _Nodes[node].Next)
                visit(*_Nodes[node].Element);
    }

private:
    static constexpr uint32 End = ~uint32{0};

    struct CNode
    {
        T *Element;
        uint32 Next;
    };

    std::vector<uint32> _Heads;
    std::vector<CNode> _Nodes;
};

/// Two ordering tables, layers 0 and 2, with between them a layer 1 that keeps the order of insertion.
template <class T>
class CLayeredOrderingTable
{
public:
    void init(uint32 bucketCount)
    {
        _Layer0.init(bucketCount);
        _Layer1.clear();
        _Layer2.init(bucketCount);
    }

    uint32 getSize() const { return _Layer0.getSize(); }

    void reset()
    {
        _Layer0.reset();
        _Layer1.clear();
        _Layer2.reset();
    }

    void insert(uint32 layer, T *element, uint32 bucket)
    {
        kvassertAs(layer <= 2, "0");
        if (layer == 0)
            _Layer0.insert(bucket, element);
        else if (layer == 1)
            _Layer1.push_back(element);
        else if (layer == 2)
            _Layer2.insert(bucket, element);
    }

    /// The direction is that of the layers; within each the order is always the same.
    template <class Visit>
    void forEach(bool forward, Visit visit) const
    {
        (forward ? _Layer0 : _Layer2).forEach(visit);
        for (T *element : _Layer1)
            visit(*element);
        (forward ? _Layer2 : _Layer0).forEach(visit);
    }

private:
    COrderingTable<T> _Layer0;
    std::vector<T *> _Layer1;
    COrderingTable<T> _Layer2;
};

} // namespace KV3D
