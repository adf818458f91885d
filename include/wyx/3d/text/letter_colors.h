#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/rgba.h"

#include <vector>

namespace KV3D
{

/// Changes of colour along a string. Each holds until the next, and modulates the string's own colour.
class ULetterColors
{
public:
    virtual ~ULetterColors() = default;

    virtual bool isSameLetterColors(const ULetterColors &other) const = 0;
    /// In rising order. `letter` counts the visible letters from the start of the selection.
    virtual void pushLetterColor(uint32 letter, CRGBA color) = 0;
};

class CLetterColors final : public ULetterColors
{
public:
    static constexpr uint32 NoLetter = 0xFFFFFFFF;

    bool isSameLetterColors(const ULetterColors &other) const override
    {
        const auto *list = dynamic_cast<const CLetterColors *>(&other);
        return list && list->_Changes == _Changes;
    }
    void pushLetterColor(uint32 letter, CRGBA color) override { _Changes.push_back({letter, color}); }

    size_t size() const { return _Changes.size(); }
    void clear() { _Changes.clear(); }

    /// Past the end, `NoLetter` and black.
    uint32 getIndex(size_t change) const { return change < size() ? _Changes[change].Letter : NoLetter; }
    CRGBA getColor(size_t change) const { return change < size() ? _Changes[change].Color : CRGBA::Black; }

private:
    struct CChange
    {
        uint32 Letter;
        CRGBA Color;

        bool operator==(const CChange &) const = default;
    };

    std::vector<CChange> _Changes;
};

} // namespace KV3D
