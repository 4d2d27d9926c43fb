// The new build's digest text as the server sends it, and the one rule by
// which a digest matches such a text.
//
// A text is the answer's bytes in the ANSI code page, cut to 1023
// characters. A digest matches a text when its engine text form equals it
// exactly; the all-zero digest (what a missing or unreadable file digests
// to) never matches anything. No state, any thread.
#pragma once

#include "Common/Buffer.h"
#include "Common/MD5.h"
#include "Common/String.h"

namespace Qarno {

String ReadDigestText(const Buffer& answer);
bool DigestTextMatches(const MD5Code& digest, StringPtr text);

}  // namespace Qarno
