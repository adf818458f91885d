/*
 * Assigns constant indices to the lighting inputs of a vertex program and checks that the needed
 * ones are set. The base class's buildInfo runs first, then a source of the wyxvp profile gets the
 * fixed layout. For other profiles the indices must already be in place when the checks run.
 */
#include "wyx/3d/light/vertex_program_lighted.h"

#include "wyx/misc/log/debug.h"

namespace KV3D
{

namespace
{

/// The layout that the text of the lighting fragment assumes.
CVertexProgramLighted::CIndexes layOutConstants(uint32 start, bool specular)
{
    CVertexProgramLighted::CIndexes indexes;
    indexes.Ambient = start;
    indexes.Diffuse = {start + 1, start + 2, start + 3, start + 4};
    if (specular)
    {
        indexes.Specular = {start + 5, start + 6, start + 7, start + 8};
        // The first entry sits apart from the other three, because the alpha and the eye position
        // take the two constants between them: with start 20 the list is {29, 32, 33, 34}.
        indexes.DirOrPos = {start + 9, start + 12, start + 13, start + 14};
        indexes.DiffuseAlpha = start + 10;
        indexes.EyePosition = start + 11;
    }
    else
    {
        // Without specular the block is 10 constants long instead of 15.
        indexes.DirOrPos = {start + 5, start + 6, start + 7, start + 8};
        indexes.DiffuseAlpha = start + 9;
    }
    return indexes;
}

} // namespace

void CVertexProgramLighted::buildInfo()
{
    CVertexProgram::buildInfo();
    if (getSource() && getSource()->Profile == wyxvp)
        m_IdxLighted = layOutConstants(_Features.ConstantStart, _Features.SupportSpecular);

    kvassertAs(m_IdxLighted.Diffuse[0] != Unset, "m_IdxLighted.Diffuse[0] != ~0");
    if (_Features.SupportSpecular)
    {
        kvassertAs(m_IdxLighted.Specular[0] != Unset, "m_IdxLighted.Specular[0] != ~0");
        kvassertAs(m_IdxLighted.EyePosition != Unset, "m_IdxLighted.EyePosition != ~0");
    }
    kvassertAs(m_IdxLighted.DirOrPos[0] != Unset, "m_IdxLighted.DirOrPos[0] != ~0");
    kvassertAs(m_IdxLighted.DiffuseAlpha != Unset, "m_IdxLighted.DiffuseAlpha != ~0");
}

} // namespace KV3D
