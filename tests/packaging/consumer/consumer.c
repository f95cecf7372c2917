/* A program of someone else's: reports on one MP3 file through the installed
   Tolvanex library. Usage: consumer INPUT.mp3 REPORT.txt (ASCII paths). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tolvanex/tolvanex.h>

static TolvanexPathChar *Widen(const char *text) {
  size_t length = strlen(text);
  TolvanexPathChar *wide = malloc((length + 1) * sizeof *wide);
  if (wide == NULL) return NULL;
  for (size_t i = 0; i <= length; ++i) wide[i] = (TolvanexPathChar)(unsigned char)text[i];
  return wide;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fputs("usage: consumer INPUT.mp3 REPORT.txt\n", stderr);
    return 2;
  }
  TolvanexPathChar *input = Widen(argv[1]);
  TolvanexPathChar *report = Widen(argv[2]);
  int32_t result = input != NULL && report != NULL ? Mp3ReportAI(input, report) : kFailureCode;
  free(input);
  free(report);
  printf("result: %d\n", (int)result);
  return result == kSuccessCode ? 0 : 1;
}
