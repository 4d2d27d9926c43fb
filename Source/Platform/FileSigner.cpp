/*
 * Answers two separate questions about a file: whether Windows accepts its signature, and which
 * name stands on the signing certificate. The name query only reads the embedded signature and
 * does not verify it, so a name alone says nothing about validity. It goes from file to message
 * and certificate store, then to the signer record and the matching certificate; a failing step is
 * logged and leaves the name empty.
 */
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "Platform/FileSigner.h"

#include "Common/Log.h"

namespace Qarno {

bool Platform::IsFileSigned(StringPtr path) {
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path.GetData();
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // An explicit verify and close: a provider that does not know the cached
  // state action (Wine's answers success without looking) cannot pass an
  // unsigned file that way.
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  LONG result = ::WinVerifyTrust(_null, &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(_null, &action, &data);
  return result == 0;
}

String Platform::GetFileSigner(StringPtr path) {
  HCERTSTORE store = _null;
  HCRYPTMSG message = _null;
  CMSG_SIGNER_INFO* signer = _null;
  PCCERT_CONTEXT certificate = _null;
  String result;
  DWORD encoding = 0, content = 0, format = 0;
  DWORD size = 0;
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.GetData(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, &store, &message,
                          _null)) {
    Log::Failure(L"[QV] CryptQueryObject fail %x", ::GetLastError());
  } else if (!::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, _null, &size)) {
    Log::Failure(L"[QV] CryptMsgGetParam size fail %x", ::GetLastError());
  } else if ((signer = (CMSG_SIGNER_INFO*)new _byte[size]),
             !::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, signer, &size)) {
    Log::Failure(L"[QV] CryptMsgGetParam fail %x", ::GetLastError());
  } else {
    CERT_INFO info = {};
    // Issuer and serial number together identify the certificate. Both still point into the
    // `signer` block, which must outlive the search.
    info.Issuer = signer->Issuer;
    info.SerialNumber = signer->SerialNumber;
    certificate = ::CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                               CERT_FIND_SUBJECT_CERT, &info, _null);
    if (certificate == _null) {
      Log::Failure(L"[QV] CertFindCertificateInStore fail %x", ::GetLastError());
    } else {
      wchar_t name[1024];
      DWORD n = ::CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, _null, name, 1024);
      // The count includes the terminator, so 1 means an empty name.
      if (n > 1) result = name;
    }
  }
  if (certificate != _null) ::CertFreeCertificateContext(certificate);
  delete[](_byte*) signer;
  if (store != _null) ::CertCloseStore(store, 0);
  if (message != _null) ::CryptMsgClose(message);
  return result;
}

}  // namespace Qarno
