#include "wyx/platform/classic_locale.h"

#include <locale.h>

namespace KVPLATFORM
{

CClassicLocaleScope::CClassicLocaleScope()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    _Previous = uselocale(classic);
}

CClassicLocaleScope::~CClassicLocaleScope()
{
    uselocale(static_cast<locale_t>(_Previous));
}

} // namespace KVPLATFORM
