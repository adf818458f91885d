/*
 * Holds a list of file names and shows the picture of the selected one as a texture. Edits to the
 * list and changes of selection call touch() only when the shown name may have changed, and
 * doGenerate then loads whatever name getFileName resolves for the selection.
 */
#include "wyx/3d/texture/texture_multi_file.h"

#include "wyx/3d/texture/texture_file.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

void CTextureMultiFile::setNbTextures(uint32 count)
{
    // A copy, because getFileName returns a reference into _FileNames, which the resize may
    // destroy.
    const std::string shown = getFileName(_Selected);
    _FileNames.resize(count);
    // With selection 4, a count of 2 gives 1; a count of 0 gives 0 and not -1.
    _Selected = std::clamp(static_cast<sint32>(_Selected), 0, std::max(static_cast<sint32>(count) - 1, 0));
    // The selection, or the name that stood in for it, may have gone with the names cut off.
    if (getFileName(_Selected) != shown)
        touch();
}

void CTextureMultiFile::setFileName(uint32 index, std::string fileName)
{
    const std::string shown = getFileName(_Selected);
    _FileNames.at(index) = std::move(fileName);
    // Name 0 also stands in for a selection that has none.
    if (index == _Selected || getFileName(_Selected) != shown)
        touch();
}

const std::string &CTextureMultiFile::getFileName(uint32 index) const
{
    static const std::string None;
    // An index past the end and an empty name are treated alike: both fall back to name 0, which
    // may be empty itself.
    if (index < _FileNames.size() && !_FileNames[index].empty())
        return _FileNames[index];
    return _FileNames.empty() ? None : _FileNames.front();
}

std::string CTextureMultiFile::getShareName() const
{
    const std::string &name = getFileName(_Selected);
    return name.empty() ? "CTextureMultiFile:Dummy" : name;
}

void CTextureMultiFile::selectTexture(uint32 index)
{
    if (index == _Selected)
        return;
    _Selected = index;
    touch();
}

ITexture *CTextureMultiFile::buildNonSelectableVersion(uint32 index)
{
    auto *texture = new CTextureFile(getFileName(index));
    texture->ITexture::operator=(*this);
    return texture;
}

void CTextureMultiFile::doGenerate(bool async)
{
    const std::string &name = getFileName(_Selected);
    if (name.empty())
        makePlaceholder();
    else
        CTextureFile::buildBitmapFromFile(*this, name, async);
}

void CTextureMultiFile::serial(KVMISC::IStream &stream)
{
    stream.serialClassVersion(0);
    ITexture::serial(stream);
    // A selection beyond the names is kept as read, since getFileName copes with it.
    stream.serial(_FileNames, _Selected);
    if (stream.isReading())
        touch();
}

} // namespace KV3D
