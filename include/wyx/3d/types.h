#pragma once

#include "wyx/misc/types.h"

// The foundation's classes that the 3D library names on almost every line.

namespace KVMISC
{
class CMatrix;
class CPlane;
class CQuat;
class CRefCount;
class CRGBA;
class CUV;
class CVector;
class IStream;
template <class T>
class CCountedPtr;
template <class T>
class CWeakRefPtr;
} // namespace KVMISC

namespace KV3D
{
using KVMISC::CCountedPtr;
using KVMISC::CMatrix;
using KVMISC::CPlane;
using KVMISC::CQuat;
using KVMISC::CRefCount;
using KVMISC::CRGBA;
using KVMISC::CUV;
using KVMISC::CVector;
using KVMISC::CWeakRefPtr;
using KVMISC::IStream;
} // namespace KV3D
