// The Authenticode check of a file and the name of its signer. The signer
// query writes "[QV]" lines with the Windows error code for each failing
// step; the check itself logs nothing.
#pragma once

#include "Common/String.h"

namespace Qarno {
namespace Platform {

// WinVerifyTrust (generic verify, no UI, no revocation checks) answers 0.
bool IsFileSigned(StringPtr path);
// The simple display name of the certificate that signed the file; empty
// when the file carries no readable signature.
String GetFileSigner(StringPtr path);

}  // namespace Platform
}  // namespace Qarno
