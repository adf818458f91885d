/*
 * Instantiates the maker template for the ratio function in this one place.
 */
#include "ratio_maker.h"

#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"

template class KV3D::CPSAttribMakerT<float, KVTEST::CRatioFunctor>;
