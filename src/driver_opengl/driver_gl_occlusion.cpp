#include "driver_gl.h"
#include "wyx/3d/driver/occlusion_query.h"

#include <memory>

namespace KV3D
{

class CGlOcclusionQuery final : public IOcclusionQueryObject
{
public:
    CGlOcclusionQuery() { glGenQueries(1, &_Name); }
    ~CGlOcclusionQuery() override { forgetWindow(true); }

    /// Its window is closing, or closed. A name of that window may stand for another query in the next one.
    void forgetWindow(bool windowOpen)
    {
        if (_Name != 0 && windowOpen)
            glDeleteQueries(1, &_Name);
        _Name = 0;
    }

    void begin() override
    {
        if (_Name == 0)
            glGenQueries(1, &_Name);
        glBeginQuery(GL_SAMPLES_PASSED, _Name);
    }

    void end() override { glEndQuery(GL_SAMPLES_PASSED); }

    TResult getOcclusionResult() override
    {
        // Nothing that it counted in a closed window is left to wait for.
        if (_Name == 0)
            return Occluded;
        if (!read(GL_QUERY_RESULT_AVAILABLE))
            return Pending;
        return getVisibleSampleCount() == 0 ? Occluded : NotOccluded;
    }

    uint32 getVisibleSampleCount() override { return read(GL_QUERY_RESULT); }

private:
    /// 0 for a query that was never begun.
    GLuint read(GLenum property) const
    {
        GLuint value = 0;
        if (_Name != 0 && glIsQuery(_Name))
            glGetQueryObjectuiv(_Name, property, &value);
        return value;
    }

    GLuint _Name = 0;
};

CDriverGL::~CDriverGL()
{
    release();
    // Their users no longer reach a driver, and never free them.
    for (CGlOcclusionQuery *query : std::exchange(_OcclusionQueries, {}))
        delete query;
}

IOcclusionQueryObject *CDriverGL::newOcclusionQuery()
{
    if (!_Window.isOpen())
        return nullptr;
    auto query = std::make_unique<CGlOcclusionQuery>();
    _OcclusionQueries.push_back(query.get());
    return query.release();
}

void CDriverGL::freeOcclusionQuery(IOcclusionQueryObject *query)
{
    const auto known = std::ranges::find(_OcclusionQueries, query);
    if (known == _OcclusionQueries.end())
        return;
    _OcclusionQueries.erase(known);
    delete query;
}

void CDriverGL::releaseOcclusionQueries()
{
    for (CGlOcclusionQuery *query : _OcclusionQueries)
        query->forgetWindow(_Window.isOpen());
}

} // namespace KV3D
