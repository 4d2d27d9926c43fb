// Engine digest throughput over the bytes of one file (run-bench.sh gives
// the same file to the host's md5sum). Prints the seconds of the best of
// three passes and the RFC 1321 digest, which the script compares with
// md5sum's answer.
#include <stdio.h>
#include <stdlib.h>

#include "BenchTimer.h"
#include "Common/MD5.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* file = fopen(argv[1], "rb");
  if (!file) return 3;
  fseek(file, 0, SEEK_END);
  long size = ftell(file);
  fseek(file, 0, SEEK_SET);
  unsigned char* data = (unsigned char*) malloc(size);
  if (!data || fread(data, 1, size, file) != (size_t) size) return 4;
  fclose(file);

  double best = 1e30;
  Qarno::MD5Code engine;
  for (int pass = 0; pass < 3; pass++) {
    BenchTimer timer;
    engine = Qarno::MD5::Calculate(data, (Qarno::_dword) size);
    double seconds = timer.Seconds();
    if (seconds < best) best = seconds;
  }
  Qarno::MD5Code standard = Qarno::MD5::CalculateAnsi(data, (Qarno::_dword) size);
  printf("md5_bytes %ld\n", size);
  printf("md5_engine_seconds %.6f\n", best);
  const unsigned char* b = (const unsigned char*) standard.mCode;
  printf("md5_standard ");
  for (int i = 0; i < 16; i++) printf("%02x", b[i]);
  printf("\nmd5_engine_word0 %08x\n", engine.mCode[0]);
  free(data);
  return 0;
}
