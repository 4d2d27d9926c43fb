// Qarno::Platform::GetFileMD5 (64 KiB reads through the file layer) over one
// file; run-bench.sh runs the host's md5sum on the same file. Prints the
// best of three passes and the engine digest text.
#include <stdio.h>

#include "BenchTimer.h"
#include "Platform/FileSystem.h"

using namespace Qarno;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  wchar_t path[1024];
  MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, 1024);
  double best = 1e30;
  MD5Code digest;
  for (int pass = 0; pass < 3; pass++) {
    BenchTimer timer;
    digest = Platform::GetFileMD5(path);
    double seconds = timer.Seconds();
    if (seconds < best) best = seconds;
  }
  printf("file_md5_seconds %.6f\n", best);
  printf("file_md5_engine_text %ls\n", digest.ToText().GetData());
  return digest == MD5Code() ? 1 : 0;
}
