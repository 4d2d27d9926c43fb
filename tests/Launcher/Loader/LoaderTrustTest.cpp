// The signer path of the trust decision, on a copy of the stand-in loader
// signed under a throwaway root that the test adds to the prefix's store.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include "Launcher/Loader/LoaderHost.h"
#include "Launcher/Loader/LoaderTestSupport.h"
#include "Platform/FileSigner.h"
#include "Platform/FileSystem.h"
#include "Support/TempFolder.h"

using namespace Qarno;

namespace {

class TrustedRoot {
 public:
  TrustedRoot() {
    std::string der = QarnoTest::FileBytes(QarnoTest::ProgramFolder() + L"\\QarnoTestRoot.der");
    mStore = ::CertOpenSystemStoreW(0, L"ROOT");
    if (mStore == nullptr || der.empty()) return;
    ::CertAddEncodedCertificateToStore(mStore, X509_ASN_ENCODING, (const BYTE*) der.data(), (DWORD) der.size(),
                                       CERT_STORE_ADD_REPLACE_EXISTING, &mCert);
  }
  ~TrustedRoot() {
    if (mCert != nullptr) ::CertDeleteCertificateFromStore(mCert);  // frees the context
    if (mStore != nullptr) ::CertCloseStore(mStore, 0);
  }
  bool Added() const { return mCert != nullptr; }

 private:
  HCERTSTORE mStore = nullptr;
  PCCERT_CONTEXT mCert = nullptr;
};

}  // namespace

TEST(LoaderTrust, SignerNameDecidesForASignedLoader) {
  LoaderHost::Reset();
  QarnoTest::TempFolder folder(L"trust");
  std::wstring file = folder / L"qarno3d.lod";
  ASSERT_TRUE(Platform::CopyFile((QarnoTest::ProgramFolder() + L"\\QarnoTestLoaderSigned.dll").c_str(), file.c_str()));
  EXPECT_STREQ(L"Qarno Test Signer", Platform::GetFileSigner(file.c_str()).GetData());
  TrustedRoot root;
  ASSERT_TRUE(root.Added());
  ASSERT_TRUE(Platform::IsFileSigned(file.c_str()));

  LoaderHost::sHost.mLoaderFile = file.c_str();
  LoaderHost::sTrust.mSupportAddress = L"help@test.invalid";
  LoaderHost::sTrust.mSignerNames = Array<String>();
  LoaderHost::sTrust.mSignerNames.Append(String(L"Someone Else"));
  // Its digest is accepted, yet a signed file is judged by its signer only.
  LoaderHost::sTrust.mDigests = Array<MD5Code>();
  LoaderHost::sTrust.mDigests.Append(Platform::GetFileMD5(file.c_str()));
  EXPECT_FALSE(LoaderHost::IsTrusted());
  EXPECT_STREQ(L"Invalid signature of loader, contact help@test.invalid", LoaderHost::sHost.mErrorText.GetData());
  LoaderHost::sTrust.mSignerNames.Append(String(L"Qarno Test Signer"));
  EXPECT_TRUE(LoaderHost::IsTrusted());
  LoaderHost::SetDefaultTrust();
  LoaderHost::Reset();
}
