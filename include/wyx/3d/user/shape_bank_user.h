/*
 * Puts one engine shape bank, held by value, behind the UShapeBank interface, where shapes and
 * caches are addressed by name. The engine bank is also handed out by reference, so work done on
 * it directly and work done through the interface share one state. The driver is only referred to,
 * not owned.
 */
#pragma once

#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/user/u_shape_bank.h"

#include <vector>

namespace KV3D
{

class CDriverUser;

class CShapeBankUser final : public UShapeBank
{
public:
    /// `owner` gives the driver into which textures are flushed.
    explicit CShapeBankUser(CDriverUser &owner) : _Owner(owner) {}

    CShapeBank &getShapeBank() { return _ShapeBank; }

    void addShapeCache(const std::string &cacheName) override;
    void removeShapeCache(const std::string &cacheName) override;
    void reset() override;
    void setShapeCacheSize(const std::string &cacheName, uint32 maxSize) override;
    void linkShapeToShapeCache(const std::string &shapeName, const std::string &cacheName) override;
    void preloadShapesFromDirectory(const std::string &cacheName, const std::string &directory,
                                    const std::string &wildcard, bool recursive = false,
                                    KVMISC::IProgressCallback *progress = nullptr, bool flushTextures = false) override;
    void preloadShapesFromArchive(const std::string &cacheName, const std::string &archiveName,
                                  const std::string &wildcard, KVMISC::IProgressCallback *progress = nullptr,
                                  bool flushTextures = false) override;
    UShapeRef getShape(const std::string &shapeName) override;
    void keepSystemGeometry(const std::string &shapeName) override;

private:
    void preload(const std::string &cacheName, const std::vector<std::string> &files, const std::string &wildcard,
                 KVMISC::IProgressCallback *progress, bool flushTextures);

    CShapeBank _ShapeBank;
    // Must outlive this object. A reference cannot be bound again, so the bank serves one driver
    // for life and the class has no usable assignment.
    CDriverUser &_Owner;
};

} // namespace KV3D
