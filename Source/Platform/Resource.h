// Embedded resources of type "DERADODO" (configuration and launcher
// scripts, skin images, the loading animation, plug-in files): a copy of
// the named resource's bytes from the program or from a given module.
#pragma once

#include <windows.h>

#include "Common/Buffer.h"
#include "Common/String.h"

namespace Qarno {
namespace Platform {

// An owned copy of resource `name` of type "DERADODO" in `module` (null =
// the program) into `buffer`; false for an empty name, a missing or an
// empty resource.
bool LoadResource(HMODULE module, StringPtr name, Buffer& buffer);

}  // namespace Platform
}  // namespace Qarno
