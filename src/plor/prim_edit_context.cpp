/*
 * Provides the one edit context of the program, built on first use.
 */
#include "wyx/plor/prim_edit_context.h"

namespace KVPLOR
{

CPrimEditContext &CPrimEditContext::getInstance()
{
    static CPrimEditContext context;
    return context;
}

} // namespace KVPLOR
