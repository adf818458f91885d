#pragma once

#include <string>
#include <string_view>

namespace KVMISC
{

/// "KV3D::CZone::build" from the compiler's "void KV3D::CZone::build(int) const". A lambda bears the name of the
/// function around it. A member of a class template is named by its instance, "KV3D::CMaker<float>::make", whichever
/// compiler wrote the signature.
std::string qualifiedNameOf(std::string_view signature);

} // namespace KVMISC
