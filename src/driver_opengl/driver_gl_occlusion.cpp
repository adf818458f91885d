#include "driver_gl.h"
#include "wyx/3d/driver/occlusion_query.h"

namespace KV3D
{
namespace
{

class CGlOcclusionQuery final : public IOcclusionQueryObject
{
public:
    CGlOcclusionQuery() { glGenQueries(1, &_Name); }
    ~CGlOcclusionQuery() override { glDeleteQueries(1, &_Name); }

    void begin() override { glBeginQuery(GL_SAMPLES_PASSED, _Name); }
    void end() override { glEndQuery(GL_SAMPLES_PASSED); }

    TResult getOcclusionResult() override
    {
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
        if (glIsQuery(_Name))
            glGetQueryObjectuiv(_Name, property, &value);
        return value;
    }

    GLuint _Name = 0;
};

} // namespace

IOcclusionQueryObject *CDriverGL::newOcclusionQuery()
{
    return _Window.isOpen() ? new CGlOcclusionQuery : nullptr;
}

void CDriverGL::freeOcclusionQuery(IOcclusionQueryObject *query)
{
    delete query;
}

} // namespace KV3D
