/*
 * Owns the shape banks and gives out shape ids that hold the bank number in the high 16 bits and
 * the shape's index in the low 16. initInstance() takes an atlas cell for an instance and caches
 * UVs mapped into it; releaseInstance(), which the instance's destructor also calls, undoes this.
 * In between, startTextureCompute(), addTextureCompute() and endTextureCompute() paint the cell,
 * in that order, through one shared set of temporary bitmaps. Names are found in a map that
 * compile() rebuilds, so a shape added later is unknown by name until the next call.
 */
#include "wyx/3d/character_lod/lod_character_manager.h"

#include "stored_maps.h"

#include <algorithm>
#include <numbers>

namespace KV3D
{

CLodCharacterInstance::~CLodCharacterInstance()
{
    if (_Owner)
        _Owner->releaseInstance(*this);
}

CLodCharacterManager::CLodCharacterManager()
{
    _Material.initUnlit();
    _Material.setAlphaTest(true);
    _Material.setDoubleSided(true);
    _Material.setTexture(0, _Atlas.getTexture());
    _Triangles.setFormat(CIndexBuffer::Indices16);

    CMatrix quarterTurn;
    quarterTurn.rotateZ(std::numbers::pi_v<float> / 2);
    setLightingMatrix(quarterTurn);
}

// Fills the first slot that deleteShapeBank() emptied before growing the array, so the numbers of
// the other banks, and the shape ids built on them, do not move. With banks 0, 1 and 2 and bank 1
// deleted, the next call returns 1 again.
uint32 CLodCharacterManager::createShapeBank()
{
    auto place = std::ranges::find_if(_ShapeBankArray, [](const auto &bank) { return !bank; });
    if (place == _ShapeBankArray.end())
        place = _ShapeBankArray.emplace(place);
    *place = std::make_unique<CLodCharacterShapeBank>();
    const auto bankId = static_cast<uint32>(place - _ShapeBankArray.begin());
    _BankSerials.resize(_ShapeBankArray.size());
    // A reused slot gets a new serial, which is how isPreparedForItsShape() tells the new bank
    // from the one an instance was prepared with under the same id.
    _BankSerials[bankId] = ++_BanksCreated;
    return bankId;
}

CLodCharacterShapeBank *CLodCharacterManager::getShapeBank(uint32 bankId) const
{
    return bankId < _ShapeBankArray.size() ? _ShapeBankArray[bankId].get() : nullptr;
}

uint64 CLodCharacterManager::getBankSerial(uint32 shapeId) const
{
    const uint32 bankId = shapeId >> 16;
    return getShapeBank(bankId) ? _BankSerials[bankId] : 0;
}

void CLodCharacterManager::deleteShapeBank(uint32 bankId)
{
    if (bankId < _ShapeBankArray.size())
        _ShapeBankArray[bankId].reset();
}

// Returns true when a name occurs twice; the shape met first, in the lowest bank, keeps it. Shape
// 5 of bank 2 is stored as (2 << 16) + 5 = 131077.
bool CLodCharacterManager::compile()
{
    _ShapeMap.clear();
    bool clashed = false;
    for (uint32 bankId = 0; bankId < _ShapeBankArray.size(); ++bankId)
    {
        const CLodCharacterShapeBank *bank = getShapeBank(bankId);
        for (uint32 index = 0; bank && index < bank->getNumShapes(); ++index)
        {
            const std::string &name = bank->getShape(index)->getName();
            // Its id would name a shape of another bank.
            if (bankId > 0xFFFF || index > 0xFFFF)
            {
                kvwarning("The character LOD %s lies beyond the 65536 banks or shapes that ids can name", name.c_str());
                continue;
            }
            if (_ShapeMap.emplace(name, (bankId << 16) + index).second)
                continue;
            kvwarning("Found a Character Lod with same name in the manager: %s", name.c_str());
            clashed = true;
        }
    }
    return clashed;
}

void CLodCharacterManager::reset()
{
    kvassert(!isRendering());
    // _BanksCreated runs on, so serials given after a reset differ from those that instances still
    // remember.
    _ShapeBankArray.clear();
    _BankSerials.clear();
    _ShapeMap.clear();
    _VertexStream.release();
    _VertexData = nullptr;
    _Rendering = false;
}

const CLodCharacterShape *CLodCharacterManager::getShape(uint32 shapeId) const
{
    const CLodCharacterShapeBank *bank = getShapeBank(shapeId >> 16);
    return bank ? bank->getShape(shapeId & 0xFFFF) : nullptr;
}

sint32 CLodCharacterManager::getShapeIdByName(const std::string &name) const
{
    return findIndexByName(_ShapeMap, name);
}

// An earlier preparation is undone first, so the old cell goes back before a new one is taken. An
// unknown shape id leaves the instance without an owner.
void CLodCharacterManager::initInstance(CLodCharacterInstance &instance)
{
    if (instance._Owner)
        instance._Owner->releaseInstance(instance);
    const CLodCharacterShape *shape = getShape(instance.ShapeId);
    if (!shape)
        return;

    instance._Owner = this;
    instance._TextureId = _Atlas.takeCell();
    instance._PreparedShapeId = instance.ShapeId;
    instance._PreparedBank = getBankSerial(instance.ShapeId);
    for (size_t vertex = 0; vertex < shape->getUVs().size(); ++vertex)
        instance._UVs.push_back(getUV(instance, *shape, vertex));
}

bool CLodCharacterManager::isPreparedForItsShape(const CLodCharacterInstance &instance) const
{
    return instance._Owner == this && instance._PreparedShapeId == instance.ShapeId &&
           instance._PreparedBank == getBankSerial(instance.ShapeId);
}

CUV CLodCharacterManager::getUV(const CLodCharacterInstance &instance, const CLodCharacterShape &shape,
                                size_t vertex) const
{
    const CUV &uv = shape.getUVs()[vertex];
    // takeCell() may give no cell; default UVs are then used instead of UVs that reach into
    // another instance's cell.
    return instance._TextureId ? CLodCharacterAtlas::mapIntoCell(uv, *instance._TextureId) : CUV();
}

void CLodCharacterManager::releaseInstance(CLodCharacterInstance &instance)
{
    if (!instance._Owner)
        return;
    kvassertAs(instance._Owner == this, "this==instance._Owner");
    // A cell number has meaning only in the atlas of the manager that gave it, so one from another
    // manager is not put into this atlas.
    if (instance._Owner == this && instance._TextureId)
        _Atlas.giveBack(*instance._TextureId);
    instance._Owner.release();
    instance._TextureId.reset();
    instance._UVs.clear();
    instance._PreparedShapeId = CLodCharacterInstance::NoShape;
    instance._PreparedBank = 0;
}

bool CLodCharacterManager::ownsCellOf(const CLodCharacterInstance &instance) const
{
    kvassertAs(!instance._Owner || instance._Owner == this, "instance._Owner==this");
    return instance._Owner == this && instance._TextureId;
}

bool CLodCharacterManager::startTextureCompute(const CLodCharacterInstance &instance)
{
    if (!ownsCellOf(instance))
        return false;
    _Atlas.startPainting(*instance._TextureId);
    return true;
}

void CLodCharacterManager::addTextureCompute(const CLodCharacterInstance &instance,
                                             const CLodCharacterTexInfo &lodTexture)
{
    if (ownsCellOf(instance))
        _Atlas.paint(*instance._TextureId, lodTexture, _TmpBitmaps);
}

void CLodCharacterManager::endTextureCompute(const CLodCharacterInstance &instance, uint32 bitmapsUsed)
{
    if (!ownsCellOf(instance))
        return;
    _Atlas.endPainting(*instance._TextureId);
    for (size_t index = 0; index < bitmapsUsed && index < _TmpBitmaps.size(); ++index)
        _TmpBitmaps[index].reset();
}

} // namespace KV3D
