#pragma once

#include "wyx/3d/driver/driver_infos.h"
#include "wyx/misc/container/smart_ptr.h"

#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KV3D
{

/// A GPU program: alternative sources, of which the driver compiles and binds one.
class IProgram : public KVMISC::CRefCount
{
public:
    class CSource : public KVMISC::CRefCount
    {
    public:
        CSource() = default;
        CSource(const CSource &) = delete;

        /// Keeps a copy, and points `Text` at it.
        void setSourceText(std::string text);

        std::string DisplayName;
        /// The language and version of the text.
        uint32 Profile = 0;
        std::string_view Text;
        std::array<uint32, 2> Features{};
        /// The constant register of each named parameter.
        std::map<std::string, uint32> ParamIndices;

    private:
        std::string _OwnedText;
    };

    enum TBuiltIn
    {
        ModelView,
        ModelViewInverse,
        ModelViewTranspose,
        ModelViewInverseTranspose,
        Projection,
        ProjectionInverse,
        ProjectionTranspose,
        ProjectionInverseTranspose,
        ModelViewProjection,
        ModelViewProjectionInverse,
        ModelViewProjectionTranspose,
        ModelViewProjectionInverseTranspose,
        Fog,
        NumBuiltIns
    };

    IProgram();
    IProgram(const IProgram &) = delete;
    ~IProgram() override;

    /// Shares ownership of the source and returns its index. Only before a source is bound.
    uint32 addSource(CSource *source);
    const std::vector<KVMISC::CCountedPtr<CSource>> &getSources() const { return _Sources; }

    /// For the driver, once it has compiled `source` and set `DrvInfos`.
    void bindSource(CSource *source);
    /// Null until the driver has compiled the program.
    CSource *getSource() const { return m_Source; }

    /// `IProgramDrvInfos::NoUniform` when the program lacks it or is not compiled.
    uint32 getUniformIndex(const std::string &name) const;
    uint32 getBuiltInIndex(TBuiltIn uniform) const { return _BuiltInIndexes[uniform]; }

    /// Called after binding, for a program to look its own uniforms up.
    virtual void buildInfo() {}

    KVMISC::CWeakRefPtr<IProgramDrvInfos> DrvInfos;

private:
    std::vector<KVMISC::CCountedPtr<CSource>> _Sources;
    KVMISC::CCountedPtr<CSource> m_Source;
    std::array<uint32, NumBuiltIns> _BuiltInIndexes{};
};

/// A named constant of a program, in the register that its source gives it; once compiled, the program keeps its
/// uniform index in the member `Index` of its `TIndices`.
template <class TIndices>
struct CProgramConstant
{
    const char *Name;
    uint32 Register;
    uint32 TIndices::*Index;
    /// What the assertion says when a compiled program lacks the constant.
    const char *Check;
};

/// Gives each of `constants` its register in `source`.
template <class TIndices>
void addConstantRegisters(IProgram::CSource &source, std::span<const CProgramConstant<TIndices>> constants)
{
    for (const CProgramConstant<TIndices> &constant : constants)
        source.ParamIndices[constant.Name] = constant.Register;
}

/// Looks up the uniform index of `constant` in the compiled `program`: false when the program lacks it, which the
/// program's own assertion then says with the constant's `Check`.
template <class TIndices>
bool findConstant(const IProgram &program, const CProgramConstant<TIndices> &constant, TIndices &indices)
{
    indices.*constant.Index = program.getUniformIndex(constant.Name);
    return indices.*constant.Index != IProgramDrvInfos::NoUniform;
}

class CVertexProgram : public IProgram
{
public:
    /// The profile of texts that begin with "!!VP1.0".
    static constexpr uint32 wyxvp = 0x31010001;

    CVertexProgram() = default;
    /// A program with one `wyxvp` source.
    explicit CVertexProgram(std::string text);
};

} // namespace KV3D
