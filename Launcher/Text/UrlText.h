// Address helpers of the side downloads: a query parameter's value in a
// page address, and the host part of an address.
//
// FindURLParam answers the run of word characters (letters, digits,
// underscore) after "key=" where the key stands at a parameter boundary
// (the start of the text, or after '?' or '&'), falling back to the alt
// key; the key is matched literally, whatever characters it holds. Cost:
// one word-filter pattern compiled per key asked. No state, any thread.
#pragma once

#include "Common/String.h"

namespace Qarno {

// The value of `key` (else of `altKey`) in `text`; empty when neither is there.
String FindURLParam(StringPtr text, StringPtr key, StringPtr altKey);

// The host of `url` without its port: the scheme ("http://") is skipped,
// the first non-empty piece between '/' is the host; empty when none.
String GetHostOfURL(StringPtr url);

}  // namespace Qarno
