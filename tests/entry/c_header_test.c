/* The public header is plain C: a null path is an empty one, which cannot be opened. */
#include <stdio.h>

#include "tolvanex/tolvanex.h"

int main(void) {
  int32_t result = Mp3ReportAI(NULL, NULL);
  if (result != kFailureCode) {
    fprintf(stderr, "expected %d, got %d\n", kFailureCode, (int)result);
    return 1;
  }
  return 0;
}
